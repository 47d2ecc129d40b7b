/*
 * Checks that the engine's named error codes and its error-text list agree. A single test builds
 * an engine, takes its list of error texts and walks a table that pairs each named constant with
 * the number it must equal and the text expected at that index. Texts at indices divisible by five
 * carry their number and a space in front. It then checks that the names cover the codes 0 to
 * kErrCodeCount - 1 with no gap or duplicate, that the line just past the last code holds only its
 * number, and that the audio-group pin codes follow from their base.
 */
#include "engine/ErrorCodes.h"
#include "engine/KXVideoEdit.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Each named code keeps its number and means the text the engine reports for it: the line of
// that number in the error-text resource, which carries the number itself on every fifth line.
TEST(EngineErrorCodes, EachNameMeansItsLineOfTheTextTable) {
    // The engine is built only to read its error texts; nothing is configured or started.
    TKXVideoEdit e;
    // Held by reference rather than copied; each row below indexes it by code only after checking
    // that the code is below Count().
    const TKXWideStringList& texts = e.ErrorTexts();
    // Each row keeps the literal number apart from the constant, so a renumbered constant fails
    // even if the text at its new index happens to match. Some expected texts end in a space
    // (codes 22, 86 and 89), and since the comparison is exact those trailing spaces are checked
    // too.
    const struct {
        int code;
        int number;
        const char* text;
    } table[] = {
        {engine::kErrUnknown, 0, "Unknown error"},
        {engine::kErrLameAdd, 1, "Unable to add LAME Encoder"},
        {engine::kErrLameConnect, 2, "Unable to connect LAME Encoder"},
        {engine::kErrLameDumpAdd, 3, "Unable to add Dump filter (LAME)"},
        {engine::kErrLameDumpConnect, 4, "Unable to connect Dump to LAME"},
        {engine::kErrLameParameters, 5, "Unable to apply LAME parameters"},
        {engine::kErrLameCreate, 6, "Unable to create LAME Encoder filter"},
        {engine::kErrLameDumpCreate, 7, "Unable to create Dump filter (LAME)"},
        {engine::kErrVorbisAdd, 8, "Unable to add Vorbis encoder"},
        {engine::kErrVorbisCreate, 9, "Unable to create Vorbis encoder"},
        {engine::kErrVorbisConnect, 10, "Unable to connect Vorbis encoder"},
        {engine::kErrOggMuxAdd, 11, "Unable to add OGG Mux filter"},
        {engine::kErrOggMuxCreate, 12, "Unable to create OGG Mux filter"},
        {engine::kErrOggMuxConnect, 13, "Unable to connect OGG Mux filter"},
        {engine::kErrOggWriterAdd, 14, "Unable to add FileWriter"},
        {engine::kErrOggWriterCreate, 15, "Unable to create FileWriter"},
        {engine::kErrOggWriterConnect, 16, "Unable to connect FileWriter"},
        {engine::kErrLameParametersAlt, 17, "Unable to apply LAME parameters"},
        {engine::kErrAcmAdd, 18, "Unable to add audio encoder"},
        {engine::kErrAcmCreate, 19, "Unable to create audio encoder"},
        {engine::kErrAcmConnect, 20, "Unable to connect audio encoder"},
        {engine::kErrWavDestAdd, 21, "Unable to add WAV Dest filter"},
        {engine::kErrWavDestCreate, 22, "Unable to create WAV Dest "},
        {engine::kErrWavDestConnect, 23, "Unable to connect WAV Dest filter"},
        {engine::kErrWavWriterAdd, 24, "Unable to add FileWriter (WAV)"},
        {engine::kErrWavWriterCreate, 25, "Unable to create FileWriter (WAV)"},
        {engine::kErrWavWriterConnect, 26, "Unable to connect FileWriter (WAV)"},
        {engine::kErrAcmFormat, 27, "Unable to apply audio encoder parameters"},
        {engine::kErrDvVideoConnect, 28, "Unable to connect DV video encoder"},
        {engine::kErrMpegAudioConnect, 29, "Unable to connect StandardMPEG audio pin"},
        {engine::kErrMpegAdd, 30, "Unable to add StandardMPEG Encoder"},
        {engine::kErrMpegCreate, 31, "Unable to create StandardMPEG Encoder"},
        {engine::kErrMpegConnect, 32, "Unable to connect StandardMPEG Encoder"},
        {engine::kErrMpegVideoConnect, 33, "Unable to connect StandardMPEG to video source"},
        {engine::kErrEffectsCreate, 34, "Unable to create effects filter"},
        {engine::kErrEffectsAdd, 35, "Unable to add effects filter"},
        {engine::kErrEffectsConnect, 36, "Unable to connect effects filter"},
        {engine::kErrVideoFilterCreate, 37, "Unable to create video filter"},
        {engine::kErrVideoFilterInputPin, 38, "Unable to get video filter input pin"},
        {engine::kErrVideoFilterConnect, 39, "Unable to connect video filter"},
        {engine::kErrVideoFilterOutputPin, 40, "Unable to get video filter output pin"},
        {engine::kErrTrackCreate, 41, "Unable to create video track (TIMELINE_MAJOR_TYPE_TRACK)"},
        {engine::kErrTrackComposition, 42, "Unable to get IAMTimelineComp interface"},
        {engine::kErrTrackInsert, 43, "Unable to insert video track"},
        {engine::kErrTrackInterface, 44, "Unable to get video track (IAMTimelineTrack)"},
        {engine::kErrFirstTrack, 45, "Unable to get first video track (IAMTimelineTrack)"},
        {engine::kErrLastTrack, 46, "Unable to get last video track (IAMTimelineTrack)"},
        {engine::kErrSourceCreate, 47,
         "Unable to create timeline source (TIMELINE_MAJOR_TYPE_SOURCE)"},
        {engine::kErrSourceInterface, 48, "Unable to get IAMTimelineSrc interface"},
        {engine::kErrSourceMediaName, 49, "Unable to set media name"},
        {engine::kErrSourceDefaultFsp, 50, "Unable to set default FSP"},
        {engine::kErrSourceStretchMode, 51, "Unable to set stretch mode"},
        {engine::kErrSourceAdd, 52, "Unable to add source object"},
        {engine::kErrWmaAdd, 53, "Unable to add WMA Encoder"},
        {engine::kErrWmaCreate, 54, "Unable to create WMA Encoder"},
        {engine::kErrWmaConnect, 55, "Unable to connect WMA Encoder"},
        {engine::kErrWmvAudioConnect, 56, "Unable to connect WMV Encoder to audio source"},
        {engine::kErrWmvVideoConnect, 57, "Unable to connect WMV Encoder to video source"},
        {engine::kErrRenderEngineCreate, 58, "Unable to create render engine"},
        {engine::kErrRenderEngineScrap, 59, "Unable to ScrapIt"},
        {engine::kErrRenderEngineTimeline, 60, "Unable to set timeline object"},
        {engine::kErrCaptureBuilderCreate, 61, "Unable to create capture graph builder"},
        {engine::kErrFilterGraphGet, 62, "Unable to get filter graph"},
        {engine::kErrFilterGraphSet, 63, "Unable to set filter graph"},
        {engine::kErrVideoStreamNotFound, 64, "Video stream not found"},
        {engine::kErrGrabberCreate, 65, "Unable to create Sample Grabber filter"},
        {engine::kErrGrabberAdd, 66, "Unable to add Sample Grabber filter"},
        {engine::kErrGrabberInterface, 67, "Unable to query ISampleGrabber interface"},
        {engine::kErrGrabberCallback, 68, "Unable to set Sample Grabber callback"},
        {engine::kErrGrabberConnect, 69, "Unable to connect Sample Grabber to video source"},
        {engine::kErrMediaControl, 70, "Unable to query IMediaControl interface"},
        {engine::kErrMediaEvent, 71, "Unable to query IMediaEventEx interface"},
        {engine::kErrGrabberOneShot, 72, "Unable to set sample grabber One Shot mode"},
        {engine::kErrGrabberBufferSamples, 73,
         "Unable to set sample grabber Buffer Samples property"},
        {engine::kErrGroupCount, 74, "Unable to get group count"},
        {engine::kErrVideoGroupPin, 75, "Unable to get video group output pin"},
        {engine::kErrAudioGroup1Pin, 76, "Unable to get audio group 1 output pin"},
        {engine::kErrAudioGroup2Pin, 77, "Unable to get audio group 2 output pin"},
        {engine::kErrAudioGroup3Pin, 78, "Unable to get audio group 3 output pin"},
        {engine::kErrAudioGroup4Pin, 79, "Unable to get audio group 4 output pin"},
        {engine::kErrAudioGroup5Pin, 80, "Unable to get audio group 5 output pin"},
        {engine::kErrAudioGroup6Pin, 81, "Unable to get audio group 6 output pin"},
        {engine::kErrAudioGroup7Pin, 82, "Unable to get audio group 7 output pin"},
        {engine::kErrAudioGroup8Pin, 83, "Unable to get audio group 8 output pin"},
        {engine::kErrOutputFileCreate, 84, "Unable to create output file"},
        {engine::kErrThreadCreate, 85, "Unable to create encoding thread"},
        {engine::kErrDvAviMuxConnect, 86, "(DV) Unable to connect AVIMux "},
        {engine::kErrDvAviMuxConnect2, 87, "(DV) Unable to connect AVIMux (2)"},
        {engine::kErrDvAudioConnect, 88, "(DV) Unable to connect audio encoder"},
        {engine::kErrDvMuxConnect, 89, "(DV) Unable to connect DV Mux "},
        {engine::kErrDvWriterConnect, 90, "(DV) Unable to connect Filewriter"},
        {engine::kErrFlvCreate, 91, "Unable to create FLV encoder filter"},
        {engine::kErrFlvAdd, 92, "Unable to add FLV encoder filter"},
        {engine::kErrFlvConnect, 93, "Unable to connect FLV encoder filter"},
        {engine::kErrFlvInterface, 94, "Unable to query FLV encoder filter interface"},
        {engine::kErrOggWriterInit, 95, "(OGG) Unable to init Filewriter"},
        {engine::kErrOggWriterSinkInit, 96, "(OGG) Unable to init Filewriter interface"},
        {engine::kErrOggMuxInit, 97, "(OGG) Unable to init OGG Muxer"},
        {engine::kErrVorbisInit, 98, "(OGG) Unable to init Vorbis"},
        {engine::kErrAviAudioConnect, 99, "(AVI) Unable to connect audio encoder"},
        {engine::kErrAviVideoConnect, 100, "(AVI) Unable to connect AVI mux (video)"},
        {engine::kErrAviWriterConnect, 101, "(AVI) Unable to connect Filewriter"},
        {engine::kErrAviLameConnect, 102, "(AVI) Unable to connect Lame encoder"},
        {engine::kErrAviAudioInit, 103, "(AVI) Unable to init audio encoder"},
        {engine::kErrAviLameInit, 104, "(AVI) Unable to init Lame encoder"},
    };
    // Gathers every code seen; two names sharing one number collapse into one entry here, so the
    // size check after the loop catches duplicates.
    std::set<int> named;
    for (const auto& row : table) {
        // Streaming the row's text makes a failure name the row, not just a bare index.
        EXPECT_EQ(row.code, row.number) << row.text;
        named.insert(row.code);
        // ASSERT rather than EXPECT: an out-of-range code would make the indexing two lines below
        // read past the list, so the test stops here instead.
        ASSERT_LT(row.code, texts.Count()) << row.text;
        // Only every fifth line starts with its number and a space: code 25 expects "25 Unable to
        // create FileWriter (WAV)", code 27 the bare text, and code 0 expects "0 Unknown error",
        // since 0 % 5 is 0.
        const QString prefix = row.code % 5 == 0 ? QString::number(row.code) + " " : QString();
        EXPECT_EQ(texts[row.code], prefix + row.text) << "code " << row.code;
    }
    // Every code of the table has a name, and nothing past the table is one.
    EXPECT_EQ(int(named.size()), int(engine::kErrCodeCount));
    // Together with the size check this pins the codes to exactly 0 to kErrCodeCount - 1. The
    // first check in the loop makes each code equal to one of the non-negative numbers 0 to 104.
    // With 105 distinct values whose largest is 104, no value can be missing.
    EXPECT_EQ(*named.rbegin(), engine::kErrCodeCount - 1);
    // The resource line right after the last code holds only its number, with no text. When the
    // table's 105 rows pass, kErrCodeCount is 105, so that line must read exactly "105", matching
    // the every-fifth-line numbering.
    EXPECT_EQ(texts[engine::kErrCodeCount], QString::number(engine::kErrCodeCount));
    // Checks that the base plus 7 lands on the group-8 code. With group 8 at 83, this puts the
    // base at 76, the group-1 code, so base + n - 1 gives the code for audio group n.
    EXPECT_EQ(engine::kErrAudioGroupPinBase + 7, engine::kErrAudioGroup8Pin);
}

} // namespace

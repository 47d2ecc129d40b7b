#pragma once
// The engine's error codes by name. A code is the line number of its text in the error-text
// resource (resources/EDIT_ERRORS.txt, line k holds the text of code k counting from 0), so the
// numbers are fixed: callers and logs know them. Wrappers receive these codes from the engine in
// their ...ErrorCode fields.

namespace engine {

enum ErrorCode : int {
    kErrUnknown = 0,
    /// A message that is not in the table ("Input files not found.", a refused input, ...) is
    /// reported with code 0 and its own text.
    kErrMessage = kErrUnknown,

    // MP3 encoder chain
    kErrLameAdd = 1,
    kErrLameConnect = 2,
    kErrLameDumpAdd = 3,
    kErrLameDumpConnect = 4,
    kErrLameParameters = 5,
    kErrLameCreate = 6,
    kErrLameDumpCreate = 7,

    // Ogg Vorbis chain
    kErrVorbisAdd = 8,
    kErrVorbisCreate = 9,
    kErrVorbisConnect = 10,
    kErrOggMuxAdd = 11,
    kErrOggMuxCreate = 12,
    kErrOggMuxConnect = 13,
    kErrOggWriterAdd = 14,
    kErrOggWriterCreate = 15,
    kErrOggWriterConnect = 16,
    kErrLameParametersAlt = 17, ///< the same text as kErrLameParameters; no step reports it

    // Audio compressor chain (WAV output)
    kErrAcmAdd = 18,
    kErrAcmCreate = 19,
    kErrAcmConnect = 20,
    kErrWavDestAdd = 21,
    kErrWavDestCreate = 22,
    kErrWavDestConnect = 23,
    kErrWavWriterAdd = 24,
    kErrWavWriterCreate = 25,
    kErrWavWriterConnect = 26,
    kErrAcmFormat = 27,

    kErrDvVideoConnect = 28,

    // Standard MPEG encoder
    kErrMpegAudioConnect = 29,
    kErrMpegAdd = 30,
    kErrMpegCreate = 31,
    kErrMpegConnect = 32,
    kErrMpegVideoConnect = 33,

    // Video effects filter
    kErrEffectsCreate = 34,
    kErrEffectsAdd = 35,
    kErrEffectsConnect = 36,

    // Video filter
    kErrVideoFilterCreate = 37,
    kErrVideoFilterInputPin = 38,
    kErrVideoFilterConnect = 39,
    kErrVideoFilterOutputPin = 40,

    // Timeline construction
    kErrTrackCreate = 41,
    kErrTrackComposition = 42,
    kErrTrackInsert = 43,
    kErrTrackInterface = 44,
    kErrFirstTrack = 45,
    kErrLastTrack = 46,
    kErrSourceCreate = 47,
    kErrSourceInterface = 48,
    kErrSourceMediaName = 49,
    kErrSourceDefaultFsp = 50,
    kErrSourceStretchMode = 51,
    kErrSourceAdd = 52,

    // Windows Media writer
    kErrWmaAdd = 53,
    kErrWmaCreate = 54,
    kErrWmaConnect = 55,
    kErrWmvAudioConnect = 56,
    kErrWmvVideoConnect = 57,

    // Graph front end
    kErrRenderEngineCreate = 58,
    kErrRenderEngineScrap = 59,
    kErrRenderEngineTimeline = 60,
    kErrCaptureBuilderCreate = 61,
    kErrFilterGraphGet = 62,
    kErrFilterGraphSet = 63,
    kErrVideoStreamNotFound = 64, ///< the only graph error that ends a run early

    // Frame grabber
    kErrGrabberCreate = 65,
    kErrGrabberAdd = 66,
    kErrGrabberInterface = 67,
    kErrGrabberCallback = 68,
    kErrGrabberConnect = 69,
    kErrMediaControl = 70,
    kErrMediaEvent = 71,
    kErrGrabberOneShot = 72,
    kErrGrabberBufferSamples = 73,

    // Group output pins
    kErrGroupCount = 74,
    kErrVideoGroupPin = 75,
    kErrAudioGroup1Pin = 76,
    kErrAudioGroup2Pin = 77,
    kErrAudioGroup3Pin = 78,
    kErrAudioGroup4Pin = 79,
    kErrAudioGroup5Pin = 80,
    kErrAudioGroup6Pin = 81,
    kErrAudioGroup7Pin = 82,
    kErrAudioGroup8Pin = 83,
    kErrAudioGroupPinBase = kErrAudioGroup1Pin, ///< + audio group slot 0..7

    // Start
    kErrOutputFileCreate = 84,
    kErrThreadCreate = 85,

    // DV chain
    kErrDvAviMuxConnect = 86,
    kErrDvAviMuxConnect2 = 87,
    kErrDvAudioConnect = 88,
    kErrDvMuxConnect = 89,
    kErrDvWriterConnect = 90,

    // FLV encoder
    kErrFlvCreate = 91,
    kErrFlvAdd = 92,
    kErrFlvConnect = 93,
    kErrFlvInterface = 94,

    // Ogg Vorbis chain set-up
    kErrOggWriterInit = 95,
    kErrOggWriterSinkInit = 96,
    kErrOggMuxInit = 97,
    kErrVorbisInit = 98,

    // AVI chain
    kErrAviAudioConnect = 99,
    kErrAviVideoConnect = 100,
    kErrAviWriterConnect = 101,
    kErrAviLameConnect = 102,
    kErrAviAudioInit = 103,
    kErrAviLameInit = 104,

    kErrCodeCount = 105 ///< codes are below this; the resource's line 105 is not a code
};

} // namespace engine

/*
 * Tests the standard MPEG encoder chain at two levels. The first feeds name/value pairs to the
 * wrapper over a recording fake and compares the exact ordered list of setter calls. Its cases
 * cover defaults, letter case, decimal commas, bad values, duplicate names and a setter that fails
 * partway through. The second builds the real chain in a graph fed with one second of test video
 * and audio, runs it, and probes the written file for its container, codecs, size, rates and
 * duration. Two further tests cover the RealMedia failure path and the x264 settings record inside
 * H.264 output.
 */
#include "FakeFilter.h"
#include "filters/StandardMPEGEncoder.h"
#include "platform/media/FilterRegistry.h"
#include "tests/support/TestMedia.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace media;

namespace {

/// Records every configuration call in order; one call may be told to fail.
class RecordingMpegFilter : public FakeFilter,
                            public IStandardMPEGConfig,
                            public IStandardMPEGSettings {
public:
    // Each call as its name and argument text, in the order the wrapper made it.
    QStringList calls;
    // Prefix of the call that is to return E_FAIL; empty means no call fails.
    QString failOn;

    HRESULT Record(const QString& call) {
        calls << call;
        // The isEmpty test is needed because every string starts with the empty string; without
        // it, an unset failOn would make the first call fail.
        return call.startsWith(failOn) && !failOn.isEmpty() ? E_FAIL : S_OK;
    }
    // The config interface hands back the fake itself as the settings interface, so every setter
    // lands in the same call list.
    HRESULT GetSettings(IStandardMPEGSettings*& s) override {
        s = this;
        return S_OK;
    }
    HRESULT SetOutputFormat(std::int32_t f, std::int32_t c) override {
        return Record(QStringLiteral("OutputFormat %1 %2").arg(f).arg(c));
    }
// Each expansion defines SetName(int), which records "Name value"; for example, SetWidth(640)
// records "Width 640".
#define REC(Name)                                                                                  \
    HRESULT Set##Name(std::int32_t v) override {                                                   \
        return Record(QStringLiteral(#Name " %1").arg(v));                                         \
    }
    REC(AudioFormat)
    REC(VideoFormat)
    REC(Width)
    REC(Height)
    REC(VideoBitrate) REC(VideoBitrateMin) REC(VideoBitrateMax) REC(AudioBitrate)
        REC(VideoBitrateMode) REC(VBVBufferSize) REC(AudioSampleRate) REC(AudioChannels)
#undef REC
            HRESULT SetFrameRate(double v) override {
        // The expected lists depend on this text: 29.97 must record as "FrameRate 29.97" and 0 as
        // "FrameRate 0".
        return Record(QStringLiteral("FrameRate %1").arg(v));
    }
};

// Builds the two parallel lists the wrapper reads, one entry per pair, so order and duplicates are
// kept. It then runs ApplyParameters against a fresh recording fake and returns the calls it made.
QStringList Apply(const std::vector<std::pair<QString, QString>>& params,
                  const QString& failOn = {}) {
    TKXWideStringList names, values;
    for (const auto& [n, v] : params) {
        names.Add(n);
        values.Add(v);
    }
    auto fake = std::make_shared<RecordingMpegFilter>();
    fake->failOn = failOn;
    TDSStandardMPEGEncoder chain;
    chain.ParameterNames = &names;
    chain.ParameterValues = &values;
    // The fake goes in as the inner encoder's filter, which is where ApplyParameters takes its
    // configuration interface from.
    chain.Encoder->Filter = fake;
    chain.ApplyParameters();
    return fake->calls;
}

// The calls made for an empty list, in order. Cases below patch single entries by index: 0 is the
// output format with its second argument, 2 the audio format, 3 the bit-rate mode, 7 the bit rate
// and 9 the frame rate.
const QStringList kDefaults = {"OutputFormat 2 0",   "VideoFormat 2",         "AudioFormat 1",
                               "VideoBitrateMode 0", "VBVBufferSize 0",       "Width 0",
                               "Height 0",           "VideoBitrate 6000000",  "AudioBitrate 192000",
                               "FrameRate 0",        "AudioSampleRate 44100", "AudioChannels 2"};

} // namespace

TEST(StandardMpegParameters, TranslatesNamedPairsIntoCallsInOrder) {
    struct Case {
        const char* what;
        std::vector<std::pair<QString, QString>> params;
        QString failOn;
        QStringList expected;
    };
    // In MVBR mode the one bit-rate call becomes minimum, maximum and target: index 7 turns into
    // the minimum, the other two are inserted after it, and later calls shift down by two. The
    // asked 1150 is in kbit/s and reaches the encoder as 1150000.
    QStringList mvbr = kDefaults;
    mvbr[3] = "VideoBitrateMode 2";
    mvbr.replace(7, "VideoBitrateMin 0");
    mvbr.insert(8, "VideoBitrateMax 9000000");
    mvbr.insert(9, "VideoBitrate 1150000"); // the asked rate reaches the encoder as the target
    QStringList comma = kDefaults;
    comma[9] = "FrameRate 29.97";
    QStringList ts = kDefaults;
    ts[0] = "OutputFormat 17 0";
    // MP2 gives 1, the default's value, so this list equals kDefaults.
    QStringList mp2 = kDefaults;
    mp2[2] = "AudioFormat 1";
    QStringList nano = kDefaults;
    nano[0] = "OutputFormat 2 5";
    QStringList later = kDefaults;
    // Of the two OUTPUT_FORMAT pairs the later one, mpeg4, gives 8. The constraint "ipod" gives a
    // second argument of 4, while "iPod Nano" gives 5.
    later[0] = "OutputFormat 8 4";
    // Bad input is handled by field. An integer that does not parse ("640x") drops the whole call
    // list. A frame rate that does not parse, an unknown name or an unknown value keeps the
    // default. A failing setter is still recorded but ends the sequence, so kDefaults.mid(0, 6)
    // stops at "Width 0".
    const Case cases[] = {
        {"empty list: defaults", {}, {}, kDefaults},
        {"MVBR", {{"video_bitrate_mode", "mvbr"}, {"VIDEO_BITRATE", "1150"}}, {}, mvbr},
        {"decimal comma", {{"FRAMERATE", "29,97"}}, {}, comma},
        {"frame rate not a number",
         {{"FRAMERATE", "fast"}, {"AUDIO_CHANNELS", "2"}},
         {},
         kDefaults},
        {"bad integer cancels everything", {{"OUTPUT_FORMAT", "MPEG4"}, {"WIDTH", "640x"}}, {}, {}},
        {"lower-case value", {{"OUTPUT_FORMAT", "mpeg2 ts"}}, {}, ts},
        {"MP2 is the MPEG number", {{"AUDIO_FORMAT", "MP2"}}, {}, mp2},
        {"later pair wins, unknown names ignored",
         {{"OUTPUT_FORMAT", "MPEG1"},
          {"ASPECT_RATIO", "16:9"},
          {"OUTPUT_FORMAT", "mpeg4"},
          {"CONSTRAINT", "ipod"}},
         {},
         later},
        {"iPod Nano as the editor spells it", {{"CONSTRAINT", "iPod Nano"}}, {}, nano},
        {"unknown value keeps default", {{"VIDEO_FORMAT", "H265"}}, {}, kDefaults},
        {"failing SetWidth stops there", {}, "Width", kDefaults.mid(0, 6)},
    };
    // Apply builds a new fake and a new wrapper for each case, so no call list carries over.
    for (const Case& c : cases)
        EXPECT_EQ(Apply(c.params, c.failOn), c.expected) << c.what;
}

// With no filter, ApplyParameters must return quietly. With a filter that lacks the interface, it
// must leave E_NOINTERFACE in LastResult.
TEST(StandardMpegParameters, NoEncoderOrNoInterfaceDoesNothing) {
    TDSStandardMPEGEncoder chain;
    EXPECT_NO_THROW(chain.ApplyParameters());
    chain.Encoder->Filter = std::make_shared<FakeFilter>();
    chain.ApplyParameters();
    EXPECT_EQ(chain.LastResult, E_NOINTERFACE);
}

namespace {

// One expected output: the parameters fed in and what ffprobe must report back. The only zero
// sizes and rates are in the RealMedia case, whose file is never probed.
struct Target {
    const char* name;
    std::vector<std::pair<QString, QString>> params;
    const char* container; ///< a part of ffprobe's format name
    const char* videoCodec;
    const char* audioCodec;
    int width, height;
    double fps;
    int sampleRate, channels;
};

// gtest calls this to print a parameter, so failures name the target instead of dumping its bytes.
void PrintTo(const Target& t, std::ostream* os) {
    *os << t.name;
}

class StandardMpegOutput : public ::testing::TestWithParam<Target> {};

/// Feeds one second of 160x120 25 fps video and 48 kHz stereo audio through the chain, the way
/// the engine connects it, and returns the written file.
QString Convert(const Target& t, const QTemporaryDir& dir, QString* error) {
    // ffprobe identifies the container from the content, so the ".out" extension makes no
    // difference to the checks.
    const QString out = dir.filePath(QString::fromLatin1(t.name) + ".out");
    Graph graph;
    HRESULT hr = E_FAIL;
    FilterPtr video =
        CreateFilterFromDescription("videotestsrc num-buffers=25 pattern=ball ! capsfilter "
                                    "caps=video/x-raw,width=160,height=120,framerate=25/1",
                                    hr);
    // 47 buffers of 1024 samples is 48128 samples, just over one second at 48 kHz, matching the 25
    // video frames at 25 fps.
    FilterPtr audio =
        CreateFilterFromDescription("audiotestsrc num-buffers=47 samplesperbuffer=1024 ! "
                                    "capsfilter caps=audio/x-raw,rate=48000,channels=2",
                                    hr);
    (void)graph.AddFilter(video, "Video");
    (void)graph.AddFilter(audio, "Audio");
    TKXWideStringList names, values;
    for (const auto& [n, v] : t.params) {
        names.Add(n);
        values.Add(v);
    }
    TDSStandardMPEGEncoder chain;
    chain.Graph = &graph;
    chain.FileName = out;
    chain.ParameterNames = &names;
    chain.ParameterValues = &values;
    // The steps run in this order: build the chain, connect both inputs, then apply the parameters
    // and connect the output. Any failure returns an empty path, and the comma operator writes the
    // reason to *error in the same statement.
    if (!chain.BuildChain())
        return *error = "BuildChain failed", QString();
    PinPtr vpin, apin;
    FindPin(video.get(), 1, 1, vpin);
    FindPin(audio.get(), 1, 1, apin);
    if (chain.ConnectVideo(vpin) != S_OK || chain.ConnectAudio(apin) != S_OK)
        return *error = "connect failed", QString();
    if (!chain.ApplyAndConnectOutput())
        return *error = "output failed", QString();
    graph.SetNoSyncSource();
    (void)graph.Run();
    GraphEvent event;
    // Unlike RunToEnd, the first event of any kind ends the wait, warnings included. The limit is
    // 150 waits of 200 ms, 30 s in all.
    for (int i = 0; i < 150 && graph.WaitForEvent(200, event) != S_OK; ++i) {
    }
    (void)graph.Stop();
    // Released after Stop and before the completion check, so the chain is released on both the
    // success and the failure path.
    chain.ReleaseChain();
    if (event.code != EC_COMPLETE)
        return *error = "no completion: " + event.message, QString();
    return out;
}

} // namespace

TEST_P(StandardMpegOutput, WritesWhatTheFormatPromises) {
    const Target& t = GetParam();
    QTemporaryDir dir;
    QString error;
    const QString out = Convert(t, dir, &error);
    // An empty path means Convert failed, and error names the step.
    ASSERT_FALSE(out.isEmpty()) << error.toStdString();
    const testsupport::MediaInfo info = testsupport::ProbeMedia(out);
    ASSERT_TRUE(info.ok) << info.error.toStdString();
    EXPECT_TRUE(info.container.contains(QLatin1String(t.container)))
        << info.container.toStdString();
    EXPECT_EQ(info.videoCodec, QLatin1String(t.videoCodec));
    EXPECT_EQ(info.audioCodec, QLatin1String(t.audioCodec));
    EXPECT_EQ(info.width, t.width);
    EXPECT_EQ(info.height, t.height);
    // The frame rate must be within 0.01 fps of the target, and the duration within 0.1 s of the
    // one second fed in.
    EXPECT_NEAR(info.frameRate, t.fps, 0.01);
    EXPECT_EQ(info.sampleRate, t.sampleRate);
    EXPECT_EQ(info.channels, t.channels);
    EXPECT_NEAR(info.durationSec, 1.0, 0.1);
}

// Each Target becomes one test, named by the final lambda from Target::name. The mpeg1 case asks
// for MPEG2 video and still expects mpeg1video. The vcd case expects 352x288 from the PAL
// constraint alone. Every target that names no rate expects 44100 Hz, although 48000 Hz is fed in.
INSTANTIATE_TEST_SUITE_P(Formats, StandardMpegOutput,
                         ::testing::Values(Target{"mpeg1",
                                                  {{"OUTPUT_FORMAT", "MPEG1"},
                                                   {"VIDEO_FORMAT", "MPEG2"},
                                                   {"VIDEO_BITRATE", "1000"}},
                                                  "mpeg",
                                                  "mpeg1video",
                                                  "mp2",
                                                  160,
                                                  120,
                                                  25,
                                                  44100,
                                                  2},
                                           Target{"mpeg2",
                                                  {{"OUTPUT_FORMAT", "MPEG2"},
                                                   {"WIDTH", "320"},
                                                   {"HEIGHT", "240"},
                                                   {"FRAMERATE", "29.97"}},
                                                  "mpeg",
                                                  "mpeg2video",
                                                  "mp2",
                                                  320,
                                                  240,
                                                  29.97,
                                                  44100,
                                                  2},
                                           Target{"mp4",
                                                  {{"OUTPUT_FORMAT", "MPEG4"},
                                                   {"VIDEO_FORMAT", "MPEG4"},
                                                   {"AUDIO_FORMAT", "AAC"},
                                                   {"AUDIO_SAMPLE_RATE", "48000"}},
                                                  "mp4",
                                                  "h264",
                                                  "aac",
                                                  160,
                                                  120,
                                                  25,
                                                  48000,
                                                  2},
                                           Target{"mov",
                                                  {{"OUTPUT_FORMAT", "MOV"},
                                                   {"VIDEO_FORMAT", "MPEG4"},
                                                   {"AUDIO_FORMAT", "AAC"},
                                                   {"AUDIO_CHANNELS", "1"}},
                                                  "mov",
                                                  "h264",
                                                  "aac",
                                                  160,
                                                  120,
                                                  25,
                                                  44100,
                                                  1},
                                           Target{"flv",
                                                  {{"OUTPUT_FORMAT", "FLV"},
                                                   {"VIDEO_FORMAT", "FLV"},
                                                   {"AUDIO_FORMAT", "MP3"},
                                                   {"AUDIO_SAMPLE_RATE", "22050"}},
                                                  "flv",
                                                  "flv1",
                                                  "mp3",
                                                  160,
                                                  120,
                                                  25,
                                                  22050,
                                                  2},
                                           // MP3 at a low bit rate keeps the asked rate
                                           // (the encoder would pick 32000 Hz itself).
                                           Target{"movMp3At96k",
                                                  {{"OUTPUT_FORMAT", "MOV"},
                                                   {"VIDEO_FORMAT", "MPEG4"},
                                                   {"AUDIO_FORMAT", "MP3"},
                                                   {"AUDIO_BITRATE", "96"},
                                                   {"AUDIO_SAMPLE_RATE", "44100"}},
                                                  "mov",
                                                  "h264",
                                                  "mp3",
                                                  160,
                                                  120,
                                                  25,
                                                  44100,
                                                  2},
                                           Target{"vcd",
                                                  {{"OUTPUT_FORMAT", "VCD"}, {"CONSTRAINT", "PAL"}},
                                                  "mpeg",
                                                  "mpeg1video",
                                                  "mp2",
                                                  352,
                                                  288,
                                                  25,
                                                  44100,
                                                  2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A RealMedia request must end before completion with a message naming RealMedia. The zero sizes
// and rates in its Target are never compared, because Convert returns no path.
TEST(StandardMpegOutput, RealMediaEndsWithAnErrorAndNoFile) {
    QTemporaryDir dir;
    QString error;
    Target rm{"rm", {{"OUTPUT_FORMAT", "RM"}}, "", "", "", 0, 0, 0, 0, 0};
    EXPECT_TRUE(Convert(rm, dir, &error).isEmpty());
    EXPECT_TRUE(error.contains(QLatin1String("RealMedia"))) << error.toStdString();
    // QFileInfo reports size 0 for a file that does not exist, so this passes for a missing file
    // and for an empty one.
    EXPECT_FALSE(QFileInfo(dir.filePath("rm.out")).size() > 0);
}

// x264 writes the settings it ran with into the stream. A plain average must not be held to
// a buffer nobody asked for (it costs x264 about 8 % more work); an asked ceiling must hold, and
// so must the handheld players' buffer and baseline profile (no B-frames, no CABAC). The
// subpixel search and the rate control's lookahead stay at the chain's cheap levels whatever the
// preset says.
TEST(StandardMpegOutput, H264RateControlFollowsTheAskedCeiling) {
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QString>> extra;
        int maxrateAtMost;   ///< 0: no rate buffer at all
        const char* profile; ///< x264's settings that make the profile
    };
    // The profile strings are regular expressions matched against the options text. Padding with
    // spaces keeps a field from matching a longer one; for example, " bframes=3 " cannot match
    // bframes=30.
    const Case cases[] = {
        {"h264Average", {{"VIDEO_BITRATE", "800"}}, 0, " cabac=1 .* subme=1 .* rc_lookahead=10 "},
        {"h264Ceiling",
         {{"VIDEO_BITRATE_MODE", "MVBR"},
          {"VIDEO_BITRATE", "800"},
          {"VIDEO_BITRATE_MIN", "200"},
          {"VIDEO_BITRATE_MAX", "1200"}},
         1200,
         " bframes=3 "},
        {"h264Handheld",
         {{"VIDEO_BITRATE", "800"}, {"CONSTRAINT", "IPOD"}},
         800,
         " cabac=0 .* bframes=0 "},
        // The handheld presets also name a far higher ceiling; the player's limit wins.
        {"h264HandheldCeiling",
         {{"VIDEO_BITRATE_MODE", "MVBR"},
          {"VIDEO_BITRATE", "800"},
          {"VIDEO_BITRATE_MAX", "9000"},
          {"CONSTRAINT", "IPOD"}},
         800,
         " cabac=0 .* subme=1 .* bframes=0 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        Target t{c.name, c.extra, "mp4", "h264", "aac", 160, 120, 25, 44100, 2};
        // OUTPUT_FORMAT and VIDEO_FORMAT are put first, and the case's own pairs follow them.
        t.params.insert(t.params.begin(), {{"OUTPUT_FORMAT", "MPEG4"}, {"VIDEO_FORMAT", "MPEG4"}});
        QString error;
        const QString out = Convert(t, dir, &error);
        ASSERT_FALSE(out.isEmpty()) << error.toStdString();
        QFile file(out);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The record starts at "options: " and runs to the next NUL byte. If there is none,
        // indexOf gives -1 and the negative length makes mid take the rest of the file.
        const qsizetype at = bytes.indexOf("options: ");
        ASSERT_GE(at, 0) << "no encoder settings record in the stream";
        const QByteArray options = bytes.mid(at, bytes.indexOf('\0', at) - at);
        const QRegularExpression maxrate(QStringLiteral("vbv_maxrate=(\\d+)"));
        const QRegularExpressionMatch m = maxrate.match(QString::fromLatin1(options));
        EXPECT_TRUE(QString::fromLatin1(options).contains(QRegularExpression(c.profile)))
            << options.toStdString();
        if (c.maxrateAtMost == 0) {
            // With no ceiling asked, the rate control must be plain ABR with no vbv_maxrate field
            // at all.
            EXPECT_TRUE(options.contains(" rc=abr ")) << options.toStdString();
            EXPECT_FALSE(m.hasMatch()) << options.toStdString();
        } else {
            ASSERT_TRUE(m.hasMatch()) << options.toStdString();
            EXPECT_GT(m.captured(1).toInt(), 0);
            // x264 writes vbv_maxrate in kbit/s, so it is compared directly with the asked 1200 or
            // with 800, the bit rate asked in the handheld cases.
            EXPECT_LE(m.captured(1).toInt(), c.maxrateAtMost);
        }
    }
}

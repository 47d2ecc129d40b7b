/*
 * Tests the media layer end to end: stream detection on generated AVI files, renderability checks,
 * graphs that get automatic converters, request pins on a multiplexer, graph dumps, and a timeline
 * group with no matching stream. A suite-wide temporary folder holds one generated one-second
 * clip, made once in SetUpTestSuite and removed in TearDownTestSuite; other tests add files beside
 * it through Path. Make and FirstPin build filters from textual descriptions and pick their pins,
 * and RunToEnd runs a graph without a clock until it posts an event.
 */
#include "platform/media/FilterRegistry.h"
#include "platform/media/Graph.h"
#include "platform/media/MediaDetector.h"
#include "platform/media/Timeline.h"
#include "tests/support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace media;

namespace {

class MediaLayer : public ::testing::Test {
protected:
    // Runs once before the first test of the suite; an assertion failure here fails the setup and
    // with it every test in the suite.
    static void SetUpTestSuite() {
        // Allocated on the heap because it must live across all tests of the suite; it is deleted
        // in TearDownTestSuite.
        dir_ = new QTemporaryDir;
        avi_ = dir_->filePath(QStringLiteral("clip.avi"));
        ASSERT_TRUE(testsupport::MakeTestAvi(avi_, 1.0));
    }
    static void TearDownTestSuite() { delete dir_; }
    static QString Path(const char* name) { return dir_->filePath(QString::fromLatin1(name)); }

    static inline QTemporaryDir* dir_ = nullptr;
    static inline QString avi_;
};

// The HRESULT is dropped; only whether a filter came back is checked, with the description in the
// failure message, and the null filter is still returned.
FilterPtr Make(const char* description) {
    HRESULT hr = E_FAIL;
    FilterPtr f = CreateFilterFromDescription(QString::fromLatin1(description), hr);
    EXPECT_TRUE(f) << description;
    return f;
}

// Returns the first pin of that direction in the filter's order, or null when there is none.
PinPtr FirstPin(const FilterPtr& f, PinDirection direction) {
    for (const PinPtr& p : f->Pins())
        if (p->Direction() == direction)
            return p;
    return nullptr;
}

/// Runs the graph until it completes or fails; the event code, or 0 on time-out.
int RunToEnd(Graph& graph, QString* message = nullptr) {
    // Without a sync source the graph runs as fast as it can, so a clip ends well before its
    // playing time.
    graph.SetNoSyncSource();
    // -1 tells a failed Run apart from a time-out (0) and from any event code.
    if (Failed(graph.Run()))
        return -1;
    GraphEvent event;
    // Up to 100 waits of 200 ms, about 20 s in all, before giving up with 0.
    for (int i = 0; i < 100; ++i) {
        if (graph.WaitForEvent(200, event) == S_OK) {
            if (message)
                *message = event.message;
            (void)graph.Stop();
            return event.code;
        }
    }
    (void)graph.Stop();
    return 0;
}

} // namespace

TEST_F(MediaLayer, DetectorReadsStreamsOfAGeneratedAvi) {
    MediaDetector detector;
    ASSERT_EQ(detector.Open(avi_), S_OK) << detector.ErrorText().toStdString();
    ASSERT_EQ(detector.StreamCount(), 2);
    // Stream order is not fixed, so the video stream is picked by type and audio is the other one,
    // told apart by address.
    const StreamInfo& video =
        detector.Stream(0).majorType == MajorType::Video ? detector.Stream(0) : detector.Stream(1);
    const StreamInfo& audio =
        &video == &detector.Stream(0) ? detector.Stream(1) : detector.Stream(0);
    EXPECT_EQ(video.mediaType.width, 160);
    EXPECT_EQ(video.mediaType.height, 120);
    EXPECT_DOUBLE_EQ(video.frameRate, 25.0);
    EXPECT_EQ(video.mediaType.subtype, QStringLiteral("MJPG"));
    EXPECT_EQ(audio.majorType, MajorType::Audio);
    EXPECT_EQ(audio.mediaType.channels, 2);
    EXPECT_NEAR(detector.LengthSeconds(), 1.0, 0.05);
}

// Each stream has its own length, what the file really holds; the header's declaration is kept
// beside it, so that a file cut short can be told from a short one.
TEST_F(MediaLayer, DetectorGivesEachStreamItsOwnAndItsDeclaredLength) {
    testsupport::TestAviOptions o;
    o.seconds = 2.0;
    o.audioSeconds = 3.0;
    // Video lasts 2 s and audio 3 s, so the two streams' lengths differ.
    ASSERT_TRUE(testsupport::MakeTestAvi(Path("v2a3.avi"), o));
    // The copy keeps 30 % of the original, so its streams hold only part of their data while the
    // headers still declare the full lengths.
    ASSERT_TRUE(testsupport::MakeTruncatedCopy(Path("v2a3.avi"), Path("v2a3-cut.avi"), 30));
    struct {
        const char* file;
        bool cut;
    } cases[] = {{"v2a3.avi", false}, {"v2a3-cut.avi", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        MediaDetector d;
        ASSERT_EQ(d.Open(Path(c.file)), S_OK) << d.ErrorText().toStdString();
        ASSERT_EQ(d.StreamCount(), 2);
        for (const StreamInfo& s : d.Streams()) {
            const double declared = s.majorType == MajorType::Video ? 2.0 : 3.0;
            if (c.cut) {
                EXPECT_GT(s.lengthSeconds, 0.0);
                // 30 % of the data is roughly 0.6 s of video and 0.9 s of audio; the 1.5 s bound
                // separates that from the whole file's lengths.
                EXPECT_LT(s.lengthSeconds, 1.5); // 30 % of the data
            } else {
                EXPECT_NEAR(s.lengthSeconds, declared, 0.03);
            }
            EXPECT_NEAR(s.declaredLengthSeconds, declared, 0.03);
            EXPECT_TRUE(s.decodable);
        }
        // The file's declared length is that of its longest stream, 3 s, whether cut or not.
        EXPECT_NEAR(d.DeclaredLengthSeconds(), 3.0, 0.03);
    }
}

// Header values no media library should compute with, and a stream nothing of which decodes.
TEST_F(MediaLayer, DetectorJudgesHeadersAndDecodability) {
    QString error;
    // An empty corpus means generation failed, and error then holds the reason.
    const auto corpus = testsupport::MakeHostileCorpus(Path("corpus"), &error);
    ASSERT_FALSE(corpus.empty()) << error.toStdString();
    auto find = [&](const char* name) {
        for (const auto& in : corpus)
            if (in.name == QLatin1String(name))
                return in.path;
        // An unknown name yields an empty path.
        return QString();
    };
    // Each of these inputs must be refused as an invalid format, with an error text that starts
    // with "the ".
    for (const char* name : {"RawRgb", "AbsurdFrameSize", "HeaderOnly", "CutInHeaders"}) {
        MediaDetector d;
        EXPECT_EQ(d.Open(find(name)), VFW_E_INVALID_FILE_FORMAT) << name;
        EXPECT_TRUE(d.ErrorText().startsWith("the "))
            << name << ": " << d.ErrorText().toStdString();
    }
    MediaDetector d;
    ASSERT_EQ(d.Open(find("CorruptedFrames")), S_OK) << d.ErrorText().toStdString();
    // In CorruptedFrames only the audio stream decodes.
    for (const StreamInfo& s : d.Streams())
        EXPECT_EQ(s.decodable, s.majorType == MajorType::Audio);
}

TEST_F(MediaLayer, RenderCheckSaysWhyAFileCannotBePlayed) {
    QFile text(Path("notes.avi"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("These are meeting notes, not a movie.\n");
    text.close();
    {
        // Cut inside the stream headers, as a copy that broke off at once.
        QFile whole(avi_), cut(Path("cut.avi"));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly));
        // The first 600 bytes of the clip, which per the comment above end inside the stream
        // headers.
        cut.write(whole.read(600));
    }
    QFile::copy(avi_, Path("empty.avi"));
    // A copy truncated to zero bytes: the file exists but holds nothing.
    QFile(Path("empty.avi")).resize(0);

    struct Case {
        QString file;
        bool accepted;
        std::vector<HRESULT> results;
    } cases[] = {
        {avi_, true, {S_OK}},
        {Path("missing.avi"), false, {E_FILE_NOT_FOUND}},
        {Path("notes.avi"), false, {VFW_E_UNKNOWN_FILE_TYPE}},
        {Path("empty.avi"), false, {VFW_E_UNKNOWN_FILE_TYPE}},
        {Path("cut.avi"), false, {VFW_E_INVALID_FILE_FORMAT, VFW_E_UNKNOWN_FILE_TYPE}},
    };
    // A case may list several results; cut.avi may be reported either as invalid or as of unknown
    // type.
    for (const Case& c : cases) {
        const HRESULT hr = CheckRenderable(c.file);
        EXPECT_EQ(Succeeded(hr), c.accepted) << c.file.toStdString();
        // hr is printed in hex so that HRESULT codes are readable.
        EXPECT_NE(std::find(c.results.begin(), c.results.end(), hr), c.results.end())
            << c.file.toStdString() << " gave " << std::hex << hr;
    }
}

TEST_F(MediaLayer, ConnectInsertsConvertersAndTheGraphRuns) {
    Graph graph;
    // The source is fixed to 16-bit stereo at 44100 Hz and the sink demands float mono at 8000 Hz,
    // so Connect must insert converters between them.
    FilterPtr source = Make("audiotestsrc num-buffers=20 ! capsfilter "
                            "caps=audio/x-raw,format=S16LE,rate=44100,channels=2");
    FilterPtr sink =
        Make("capsfilter caps=audio/x-raw,format=F32LE,rate=8000,channels=1 ! fakesink");
    ASSERT_EQ(graph.AddFilter(source, QStringLiteral("Source")), S_OK);
    ASSERT_EQ(graph.AddFilter(sink, QStringLiteral("Sink")), S_OK);

    ASSERT_EQ(
        graph.Connect(FirstPin(source, PinDirection::Output), FirstPin(sink, PinDirection::Input)),
        S_OK);
    QStringList names;
    for (const FilterPtr& f : graph.Filters())
        names << f->Name();
    // Inserted filters follow the ones the test added, with the converter before the resampler.
    EXPECT_EQ(names, QStringList({"Source", "Sink", "Audio Converter", "Audio Resampler"}));
    EXPECT_EQ(FirstPin(source, PinDirection::Output)->ConnectedTo()->Owner()->Name(),
              QStringLiteral("Audio Converter"));
    EXPECT_EQ(RunToEnd(graph), EC_COMPLETE);

    std::int64_t position = 0;
    EXPECT_EQ(sink->CurrentPosition(position), S_OK);
    // Position is in 100 ns units: 20 × 1024 / 44100 ≈ 0.4644 s, or about 4644000 units.
    EXPECT_NEAR(double(position) / 1e7, 20 * 1024 / 44100.0, 0.001); // 20 buffers of 1024 samples
}

TEST_F(MediaLayer, ConnectFailsAtOnceWhenNoConverterHelps) {
    Graph graph;
    FilterPtr video = Make("videotestsrc num-buffers=5");
    FilterPtr mp3 = Make("lamemp3enc");
    (void)graph.AddFilter(video, QStringLiteral("Video"));
    (void)graph.AddFilter(mp3, QStringLiteral("MP3"));
    // Raw video into an MP3 encoder: no converter chain helps, so Connect fails without inserting
    // anything.
    EXPECT_EQ(
        graph.Connect(FirstPin(video, PinDirection::Output), FirstPin(mp3, PinDirection::Input)),
        VFW_E_CANNOT_CONNECT);
    EXPECT_EQ(graph.Filters().size(), 2u) << "a failed connect leaves no converter behind";
    EXPECT_FALSE(FirstPin(video, PinDirection::Output)->ConnectedTo());
}

TEST_F(MediaLayer, MultiplexerRequestInputsAppearAsNumberedPins) {
    Graph graph;
    HRESULT hr = E_FAIL;
    // Created from a class identifier rather than from a description.
    FilterPtr mux = CreateFilterFromClsid(Clsid::AviMux, hr);
    ASSERT_EQ(hr, S_OK);
    (void)graph.AddFilter(mux, QStringLiteral("AVI Mux"));
    FilterPtr a = Make("audiotestsrc num-buffers=5");
    FilterPtr b = Make("audiotestsrc num-buffers=5");
    (void)graph.AddFilter(a, QStringLiteral("A"));
    (void)graph.AddFilter(b, QStringLiteral("A")); // duplicate names get a number
    EXPECT_EQ(b->Name(), QStringLiteral("A 0001"));

    auto audioInputs = [&] {
        QStringList names;
        for (const PinPtr& p : mux->Pins())
            if (p->Direction() == PinDirection::Input &&
                p->Name().startsWith(QLatin1String("audio")))
                names << p->Name() + (p->ConnectedTo() ? "*" : "");
        return names;
    };
    // Before any connection, the multiplexer offers a single request input.
    EXPECT_EQ(audioInputs(), QStringList({"audio_0"}));
    PinPtr free;
    for (const PinPtr& p : mux->Pins())
        if (p->Name() == QLatin1String("audio_0"))
            free = p;
    ASSERT_EQ(graph.Connect(FirstPin(a, PinDirection::Output), free), S_OK);
    // Connecting audio_0 makes the multiplexer offer the next numbered input, audio_1.
    EXPECT_EQ(audioInputs(), QStringList({"audio_0*", "audio_1"}));
}

TEST_F(MediaLayer, DumpListsFiltersPinsConnectionsAndTypes) {
    Graph graph;
    FilterPtr source = Make("audiotestsrc num-buffers=1 ! capsfilter "
                            "caps=audio/x-raw,format=S16LE,rate=48000,channels=2");
    HRESULT hr = E_FAIL;
    FilterPtr dump = CreateFilterFromClsid(Clsid::NullRenderer, hr);
    (void)graph.AddFilter(source, QStringLiteral("Source"));
    (void)graph.AddFilter(dump, QStringLiteral("Null Renderer"));
    // ConnectDirect links the pins without inserting converters, so the dump shows the source
    // wired straight to the renderer.
    ASSERT_EQ(graph.ConnectDirect(FirstPin(source, PinDirection::Output),
                                  FirstPin(dump, PinDirection::Input)),
              S_OK);
    const QString text = QString::fromLocal8Bit(graph.DumpText());
    // Lines end in CRLF and filters are separated by blank lines; only the start is compared,
    // through the first filter and the name line of the second.
    EXPECT_TRUE(text.startsWith(QLatin1String(
        "Filters count: 2\r\n\r\nFilter name: Source\r\n  Pin 0 - Output - src\r\n"
        "    Connected to: Null Renderer, sink\r\n    Mediatypes:\r\n"
        "      Audio: PCM 48000 Hz 2 ch 16 bit\r\n\r\n\r\nFilter name: Null Renderer\r\n")))
        << text.toStdString();
    const QString grf = Path("graph.grf");
    EXPECT_EQ(graph.SaveGraphFile(grf), S_OK);
    QFile f(grf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The saved graph file is in the DOT language, so it starts with digraph.
    EXPECT_TRUE(f.readAll().startsWith("digraph"));
}

// A timeline played straight from its file, asked for a kind of stream the file lacks: the
// run ends with an error that says so, instead of waiting for that stream forever.
TEST_F(MediaLayer, TimelineGroupWithoutItsStreamEndsTheRunWithAnError) {
    const QString silent = Path("silent.avi");
    // The clip is generated with no audio stream.
    ASSERT_TRUE(testsupport::MakeTestAvi(silent, 1.0, 160, 120, 25, false));
    Timeline timeline;
    const int video = timeline.AddVideoGroup(MediaType::Argb32Video(160, 120, 25));
    const int audio = timeline.AddAudioGroup(MediaType::Pcm(48000, 2, 16));
    TimelineSource source;
    source.fileName = silent;
    // 1 s in 100 ns units, on both the media side and the timeline side.
    source.mediaStop100ns = source.timelineStop100ns = 10'000'000;
    TimelineStep step = TimelineStep::None;
    ASSERT_EQ(timeline.AddSource(video, source, step), S_OK);
    // The same source feeds both groups, though the file has no audio.
    ASSERT_EQ(timeline.AddSource(audio, source, step), S_OK);
    ASSERT_EQ(timeline.Commit(), S_OK);
    ASSERT_TRUE(timeline.IsValid());

    Graph graph;
    ASSERT_EQ(graph.AddFilter(timeline.AsFilter(), QStringLiteral("Timeline")), S_OK);
    // Each group's output pin gets its own null renderer, named after the group number.
    for (const int group : {video, audio}) {
        HRESULT hr = E_FAIL;
        FilterPtr sink = CreateFilterFromClsid(Clsid::NullRenderer, hr);
        ASSERT_EQ(graph.AddFilter(sink, QStringLiteral("Sink %1").arg(group)), S_OK);
        ASSERT_EQ(graph.ConnectDirect(timeline.GroupOutputPin(group),
                                      FirstPin(sink, PinDirection::Input)),
                  S_OK);
    }
    QString message;
    // The run must end with an abort event, not time out with 0.
    EXPECT_EQ(RunToEnd(graph, &message), EC_ERRORABORT);
    EXPECT_TRUE(message.contains(QLatin1String("no audio stream"))) << message.toStdString();
}

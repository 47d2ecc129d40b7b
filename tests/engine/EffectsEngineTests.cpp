/*
 * Tests the engine's effect stages by running whole conversions into AVI and checking what comes
 * out. Convert builds an engine with a Recorder attached, applies SetupAvi and then an optional
 * callback, starts the run and waits for it to end. It returns the joined error text, which is
 * empty on success. Most tests decode a plain run and an effected run and compare their frames or
 * sound. One test parses the debug graph dump with Dump to check where the effect filters sit.
 */
#include "EngineTestUtil.h"

#include "engine/KXVideoEdit.h"
#include "filters/ed_audio_effects.h"
#include "tests/support/DecodedMedia.h"

#include <QFile>
#include <QMap>

#include <cstdlib>
#include <functional>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

using enginetest::Media;
using enginetest::Recorder;

namespace {

// Upper bound for WaitForFree. A run that has not freed the engine within a minute is reported as
// "the run did not end" instead of hanging the test.
constexpr int kRunTimeoutMs = 60000;

// An engine set up the way the main window sets it up, writing MJPEG + PCM into AVI (a
// deterministic encoder, so two runs of the same pictures give the same frames).
void SetupAvi(TKXVideoEdit& e, const QString& input, const QString& output) {
    e.Input_Clear_List();
    e.Video_Effects_Clear();
    // The same file feeds both the video and the audio list. Start and stop of -1 take the whole
    // file, as the uncut case in the run tests does.
    e.Input_AddVideoFile(input, -1, -1, -1, 1);
    e.Input_AddAudioFile(input, -1, -1, -1, input);
    e.setOutput_File_Name(output);
    e.setOutput_Format(kx::Format_AVI);
}

// Runs one conversion to its end; the errors it reported, joined.
QString Convert(const QString& input, const QString& output,
                const std::function<void(TKXVideoEdit&)>& configure = {}) {
    TKXVideoEdit e;
    Recorder r;
    r.Attach(e);
    SetupAvi(e, input, output);
    // Runs after SetupAvi, so a callback's effects and flags are not wiped by the
    // Video_Effects_Clear above.
    if (configure)
        configure(e);
    e.Start();
    if (!e.WaitForFree(kRunTimeoutMs))
        return QStringLiteral("the run did not end");
    // Without this check, a run that ended without OnStop and reported no error would pass as a
    // good run; the recorded events are returned instead.
    if (!r.Events().contains("stop"))
        return QStringLiteral("no OnStop: ") + r.Events().join(",");
    return r.AllErrors();
}

// Averages MeanLevel over frames [from, to), so to must be greater than from. For example, from 0
// to 25 divides the sum of 25 frame means by 25.
double MeanLuma(const testsupport::DecodedVideo& v, int from, int to) {
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += testsupport::MeanLevel(v.frames[i]);
    return sum / (to - from);
}

/// The graph dump's connections: for each filter, the filters its input and output pins are
/// connected to.
struct Dump {
    QMap<QString, QStringList> upstream;
    QMap<QString, QStringList> downstream;
    QStringList filters;

    // Walks the trimmed dump lines with two pieces of running state: the current filter and the
    // direction of the last pin seen. A "Connected to: " line is filed under that filter, as
    // upstream or downstream by that direction. Its peer is the text before the first ", ", so
    // "Connected to: Inf Tee, Input" gives "Inf Tee".
    explicit Dump(const QByteArray& text) {
        QString filter;
        bool output = false;
        for (const QByteArray& raw : text.split('\n')) {
            const QString line = QString::fromLocal8Bit(raw).trimmed();
            if (line.startsWith("Filter name: ")) {
                filter = line.mid(13);
                filters << filter;
            } else if (line.startsWith("Pin ")) {
                // The direction holds until the next "Pin " line, so every connection line belongs
                // to the pin listed just above it.
                output = line.contains(" - Output - ");
            } else if (line.startsWith("Connected to: ")) {
                const QString peer = line.mid(14).section(", ", 0, 0);
                (output ? downstream : upstream)[filter] << peer;
            }
        }
    }

    // Prefix match, so numbered instances of a converter also count as converters.
    static bool IsConverter(const QString& name) {
        for (const char* c :
             {"Color Space Converter", "Video Resizer", "Audio Converter", "Audio Resampler"})
            if (name.startsWith(QLatin1String(c)))
                return true;
        return false;
    }
    /// The filters next to `name` in one direction, converters inserted by connections skipped.
    QStringList Next(const QString& name, bool down) const {
        // Steps through converters recursively. Sample Grabber → Color Space Converter → Video
        // Effects gives {"Video Effects"}. A converter connected back to itself through converters
        // would recurse without end.
        QStringList found;
        for (const QString& peer : (down ? downstream : upstream).value(name)) {
            if (IsConverter(peer))
                found << Next(peer, down);
            else
                found << peer;
        }
        return found;
    }
};

TEST(EngineEffects, StagesSitBetweenTheirSourceAndTheChain) {
    Media& m = Media::Get();
    QTemporaryDir out;
    QTemporaryDir debug;
    const QString errors = Convert(m.avi, out.filePath("x.avi"), [&](TKXVideoEdit& e) {
        e.setVideo_Use_Effects(true);
        e.setAudio_Effects_Enabled(true);
        e.setDebug_Mode(true);
        // Debug mode makes the run write log_last.txt, the graph dump that Dump parses below.
        e.setDebug_Dir(debug.path());
    });
    ASSERT_TRUE(errors.isEmpty()) << errors.toStdString();
    QFile log(debug.filePath("log_last.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const Dump dump(log.readAll());
    // Video Effects must sit right after the grabber and feed the tee, with only converters in
    // between.
    EXPECT_EQ(dump.Next("Sample Grabber", true), QStringList{"Video Effects"});
    EXPECT_EQ(dump.Next("Video Effects", true), QStringList{"Inf Tee"});
    EXPECT_EQ(dump.Next("Audio Effects 1", false), QStringList{"Timeline"});
    // Audio Effects 1 must have exactly one filter after it. Timeline must feed the stage once and
    // must not also feed that next filter directly, so the stage is in the chain and not a branch
    // beside it.
    const QStringList after = dump.Next("Audio Effects 1", true);
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(dump.Next("Timeline", true).count("Audio Effects 1"), 1);
    EXPECT_FALSE(dump.Next("Timeline", true).contains(after.first()));
    // A second audio effects stage in the graph would fail here; the filter list is printed to
    // show which.
    EXPECT_EQ(dump.filters.filter("Audio Effects").size(), 1)
        << dump.filters.join(",").toStdString();
    EXPECT_TRUE(QFile::exists(out.filePath("x.avi")));
}

// Enabled stages without an effect change nothing: the same pictures and the same sound.
TEST(EngineEffects, StagesWithoutEffectsLeaveTheOutputIdentical) {
    Media& m = Media::Get();
    QTemporaryDir out;
    const QString plain = out.filePath("plain.avi");
    const QString staged = out.filePath("staged.avi");
    // Reference run with no effect stages.
    ASSERT_EQ(Convert(m.avi, plain), QString());
    ASSERT_EQ(Convert(m.avi, staged,
                      [](TKXVideoEdit& e) {
                          e.setVideo_Use_Effects(true);
                          e.setAudio_Effects_Enabled(true);
                      }),
              QString());
    const testsupport::DecodedVideo a = testsupport::DecodeVideo(plain, "rgb24");
    const testsupport::DecodedVideo b = testsupport::DecodeVideo(staged, "rgb24");
    ASSERT_TRUE(a.ok) << a.error.toStdString();
    ASSERT_TRUE(b.ok) << b.error.toStdString();
    // The sample clip must decode to 25 frames, so two empty decodes cannot pass as identical.
    ASSERT_EQ(a.frames.size(), 25u);
    ASSERT_EQ(a.frames.size(), b.frames.size());
    for (size_t i = 0; i < a.frames.size(); ++i)
        EXPECT_TRUE(a.frames[i] == b.frames[i]) << "frame " << i;
    const QByteArray soundA = testsupport::DecodeAudio(plain);
    // 96000 bytes. If the decode is 16-bit stereo at 48 kHz, that is half a second, so two
    // near-empty buffers cannot pass as equal.
    EXPECT_GT(soundA.size(), 48000 * 4 / 2);
    EXPECT_TRUE(soundA == testsupport::DecodeAudio(staged));
}

TEST(EngineEffects, BrightnessMovesTheMeanLuma) {
    Media& m = Media::Get();
    QTemporaryDir out;
    const QString plain = out.filePath("plain.avi");
    ASSERT_EQ(Convert(m.avi, plain), QString());
    const testsupport::DecodedVideo reference = testsupport::DecodeVideo(plain);
    ASSERT_TRUE(reference.ok) << reference.error.toStdString();
    // Baseline mean luma over every frame of the unmodified run.
    const double base = MeanLuma(reference, 0, int(reference.frames.size()));
    for (const double level : {0.25, -0.25}) {
        SCOPED_TRACE(level);
        // The arg call gives "b0.25.avi" and "b-0.25.avi", so the two levels never share a file.
        const QString output = out.filePath(QString("b%1.avi").arg(level));
        ASSERT_EQ(Convert(m.avi, output,
                          [level](TKXVideoEdit& e) {
                              e.setVideo_Use_Effects(true);
                              e.Video_Effects_Add({media::VideoEffectKind::Brightness, level});
                          }),
                  QString());
        const testsupport::DecodedVideo v = testsupport::DecodeVideo(output);
        ASSERT_TRUE(v.ok) << v.error.toStdString();
        ASSERT_EQ(v.frames.size(), reference.frames.size());
        // A quarter of the range is about 64 levels; clipping at black and white takes some.
        const double shift = MeanLuma(v, 0, int(v.frames.size())) - base;
        // The sign flip lets both levels use one threshold. With 0.25 the shift must exceed 25;
        // with -0.25 it must be below -25.
        EXPECT_GT(level > 0 ? shift : -shift, 25.0) << shift;
    }
}

// A mirrored picture: each row of the output is the reversed row of the plain output.
TEST(EngineEffects, FlipHorizontalMirrorsThePicture) {
    Media& m = Media::Get();
    QTemporaryDir out;
    const QString plain = out.filePath("plain.avi");
    const QString flipped = out.filePath("flipped.avi");
    ASSERT_EQ(Convert(m.avi, plain), QString());
    ASSERT_EQ(Convert(m.avi, flipped,
                      [](TKXVideoEdit& e) {
                          e.setVideo_Use_Effects(true);
                          e.Video_Effects_Add({media::VideoEffectKind::FlipHorizontal, 0});
                      }),
              QString());
    const testsupport::DecodedVideo a = testsupport::DecodeVideo(plain);
    const testsupport::DecodedVideo b = testsupport::DecodeVideo(flipped);
    ASSERT_TRUE(a.ok && b.ok) << a.error.toStdString() << b.error.toStdString();
    ASSERT_EQ(a.frames.size(), b.frames.size());
    // Mean absolute difference of the first frames, straight and mirrored.
    double straight = 0.0, mirrored = 0.0;
    const QByteArray& fa = a.frames.front();
    const QByteArray& fb = b.frames.front();
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            // Reads one byte per pixel at y * width + x, so this relies on the default DecodeVideo
            // format giving one byte per pixel.
            const int pa = quint8(fa[y * a.width + x]);
            straight += std::abs(pa - quint8(fb[y * a.width + x]));
            mirrored += std::abs(pa - quint8(fb[y * a.width + (a.width - 1 - x)]));
        }
    straight /= a.width * a.height;
    mirrored /= a.width * a.height;
    // A low mirrored difference shows the flip. A high straight difference shows the first frame
    // is not symmetric, so an unflipped output cannot pass.
    EXPECT_LT(mirrored, 4.0);
    EXPECT_GT(straight, 20.0);
}

TEST(EngineEffects, AnEffectOutsideItsRangeIsRefused) {
    TKXVideoEdit e;
    Recorder r;
    r.Attach(e);
    // Contrast 3.0 is outside its range and is refused with one error of code 0. The flip after it
    // is still accepted, so a refusal does not block later adds.
    e.Video_Effects_Add({media::VideoEffectKind::Contrast, 3.0});
    e.Video_Effects_Add({media::VideoEffectKind::FlipHorizontal, 0.0});
    ASSERT_EQ(e.Video_Effects().size(), 1u);
    EXPECT_EQ(e.Video_Effects()[0].kind, media::VideoEffectKind::FlipHorizontal);
    EXPECT_EQ(r.errorCodes, std::vector<int>{0});
    e.Video_Effects_Clear();
    EXPECT_TRUE(e.Video_Effects().empty());
    // DSP returns null for index 0 and index 9 and a stage for index 8; that stage holds 19
    // equalizer presets.
    EXPECT_EQ(e.DSP(0), nullptr);
    EXPECT_EQ(e.DSP(9), nullptr);
    ASSERT_NE(e.DSP(8), nullptr);
    EXPECT_EQ(e.DSP(8)->EqualizerPresets.size(), 19);
}

// Video_Effects_Clear during a run reaches the running stage: the later pictures are unchanged.
TEST(EngineEffects, ClearDuringARunReachesTheRunningStage) {
    QTemporaryDir out;
    const QString input = out.filePath("long.avi");
    // An 8-second input, so the last 25 frames come well after the clear made in OnStart.
    ASSERT_TRUE(testsupport::MakeTestAvi(input, 8.0));
    const QString plain = out.filePath("plain.avi");
    const QString cleared = out.filePath("cleared.avi");
    ASSERT_EQ(Convert(input, plain), QString());
    bool emptied = false;
    ASSERT_EQ(Convert(input, cleared,
                      [&](TKXVideoEdit& e) {
                          e.setVideo_Use_Effects(true);
                          e.Video_Effects_Add({media::VideoEffectKind::Brightness, 0.4});
                          // The clear runs from OnStart, after the graph is built. The settings
                          // list alone would be too late here: the running stage itself must drop
                          // the effect.
                          e.OnStart = [&e, &emptied] {
                              e.Video_Effects_Clear();
                              emptied = e.Video_Effects().empty();
                          };
                      }),
              QString());
    EXPECT_TRUE(emptied);
    const testsupport::DecodedVideo a = testsupport::DecodeVideo(plain);
    const testsupport::DecodedVideo b = testsupport::DecodeVideo(cleared);
    ASSERT_TRUE(a.ok && b.ok) << a.error.toStdString() << b.error.toStdString();
    ASSERT_EQ(a.frames.size(), b.frames.size());
    const int n = int(a.frames.size());
    // Brightness 0.4 would move the mean far more than 0.5. Matching the plain run within 0.5
    // shows the late frames are unchanged.
    EXPECT_NEAR(MeanLuma(b, n - 25, n), MeanLuma(a, n - 25, n), 0.5);
}

// Sound effects of the DSP stage of group 1: an echo changes the sound; a preset outside its
// table is reported and leaves no output.
TEST(EngineEffects, AudioEffectsChangeTheSoundOrAreReported) {
    Media& m = Media::Get();
    QTemporaryDir out;
    const QString plain = out.filePath("plain.avi");
    ASSERT_EQ(Convert(m.avi, plain), QString());
    const QByteArray reference = testsupport::DecodeAudio(plain);
    ASSERT_FALSE(reference.isEmpty());

    media::AudioEffect echo;
    echo.kind = media::AudioEffectKind::Echo;
    echo.delayMs = 100;
    echo.intensity = 0.6;
    echo.feedback = 0.3;
    media::AudioEffect badPreset;
    badPreset.kind = media::AudioEffectKind::Reverb;
    // Equal to the table size, the first index past the table's end.
    badPreset.preset = int(kReverbPresetNames.size());
    struct {
        const char* name;
        media::AudioEffect effect;
        bool refused;
    } cases[] = {{"echo", echo, false}, {"reverb preset past the table", badPreset, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString output = out.filePath(QString("%1.avi").arg(c.name));
        const QString errors = Convert(m.avi, output, [&](TKXVideoEdit& e) {
            e.setAudio_Effects_Enabled(true);
            // Pushed straight onto the group 1 stage's list, so the bad preset shows only when the
            // run builds the stage. The run then reports it with the "Audio Effects 1: " prefix.
            e.DSP(1)->EffectItems.push_back(c.effect);
        });
        if (c.refused) {
            EXPECT_TRUE(errors.startsWith("Audio Effects 1: ")) << errors.toStdString();
            // A refused run must not leave the output file behind.
            EXPECT_FALSE(QFile::exists(output));
            continue;
        }
        ASSERT_EQ(errors, QString());
        const QByteArray sound = testsupport::DecodeAudio(output);
        // The echo keeps the sound's length but must change its samples.
        EXPECT_EQ(sound.size(), reference.size());
        EXPECT_FALSE(sound == reference);
    }
}

} // namespace

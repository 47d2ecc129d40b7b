// The preview screen: where the picture goes in the panel, the renderer kinds, the
// deinterlacing names, and runs that show their video (a conversion, a preview with sound).

#include "EngineTestUtil.h"

#include "engine/KXVideoEdit.h"
#include "filters/DSScreen.h"
#include "platform/media/Graph.h"
#include "platform/media/PreviewSink.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>

using enginetest::Media;
using enginetest::Psnr;
using enginetest::Recorder;
using enginetest::RunTool;

namespace {

constexpr int kRunTimeoutMs = 60000;

// Rectangles as left, top, right, bottom (right and bottom exclusive).
std::array<int, 4> Edges(const QRect& r) {
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

struct PlacementCase {
    const char* name;
    std::function<QRect(TDSScreen&)> compute;
    std::array<int, 4> expected;
};

TEST(PreviewScreen, PlacementRectangles) {
    const PlacementCase cases[] = {
        {"letterbox 16:9 override in 640x480",
         [](TDSScreen& s) { return s.LetterboxRect(640, 480, 16, 9); },
         {0, 60, 640, 420}},
        {"letterbox 720x576 video (own aspect) in 320x240",
         [](TDSScreen& s) {
             s.VideoWidth = 720;
             s.VideoHeight = 576;
             return s.LetterboxRect(320, 240, 1, 1);
         },
         {10, 0, 310, 240}},
        {"letterbox width 0 takes the panel size",
         [](TDSScreen& s) {
             s.PanelWidth = 640;
             s.PanelHeight = 480;
             return s.LetterboxRect(0, 0, 16, 9);
         },
         {0, 60, 640, 420}},
        {"letterbox into an empty panel",
         [](TDSScreen& s) { return s.LetterboxRect(0, 0, 4, 3); },
         {0, 0, 0, 0}},
        {"zoom 50 of 640x480",
         [](TDSScreen&) { return TDSScreen::ZoomRect(640, 480, 50, 0, 0); },
         {160, 120, 480, 360}},
        {"zoom 0 is the whole frame",
         [](TDSScreen&) { return TDSScreen::ZoomRect(640, 480, 0, 0, 0); },
         {0, 0, 640, 480}},
        {"zoom 50 shifted by 10, 20",
         [](TDSScreen&) { return TDSScreen::ZoomRect(640, 480, 50, 10, 20); },
         {170, 140, 490, 380}},
        {"zoom 25 of an odd size truncates",
         [](TDSScreen&) { return TDSScreen::ZoomRect(321, 241, 25, 0, 0); },
         {40, 30, 280, 210}},
    };
    for (const PlacementCase& c : cases) {
        TDSScreen screen;
        EXPECT_EQ(Edges(c.compute(screen)), c.expected) << c.name;
    }
}

TEST(PreviewScreen, DeinterlaceTechniqueNames) {
    const struct {
        quint32 flags;
        const char* name;
    } cases[] = {
        {0x00, "Unknown/Proprietary"},
        {0x40, "Pixel Adaptive"},
        {0x50, "Pixel Adaptive, Edge Filtering"},
        {0x81, "Motion Vector Steered, BOB Line Replicate"},
        {0x03, "BOB Vertical Stretch, BOB Line Replicate"},
        {0x48, "Pixel Adaptive"}, // 0x08 has no name and ends the list
        {0x0C, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TDSScreen::TechniqueName(c.flags), QString::fromLatin1(c.name)) << c.flags;
}

// Each renderer kind on a graph: what it places, which settings it honours.
TEST(PreviewScreen, RendererKindsPlaceThePicture) {
    const struct {
        quint8 kind;
        const char* filterName;
        bool shown;
        bool flipped;
        std::array<int, 4> target; // 320x240 panel, 640x480 video, 16:9 override
        bool keepAspect;
    } cases[] = {
        {0, "Video Renderer", true, false, {0, 30, 320, 210}, false},
        {1, "VMR9", true, true, {0, 30, 320, 210}, false},
        {2, "EVR", true, false, {0, 0, 320, 240}, true},
        {3, "Screen NULL Renderer", false, false, {0, 0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        media::Graph graph;
        TDSScreen screen;
        screen.Graph = &graph;
        screen.Renderer = c.kind;
        screen.PanelWidth = 320;
        screen.PanelHeight = 240;
        screen.VideoWidth = 640;
        screen.VideoHeight = 480;
        screen.AspectOverride = true;
        screen.AspectX = 16;
        screen.AspectY = 9;
        screen.FlipHorizontal = true;
        screen.FlipVertical = true;
        screen.BackgroundColor = 0x00CDD1C5;
        screen.CreateRenderer(0);
        ASSERT_TRUE(screen.RendererFilter()) << c.filterName;
        EXPECT_EQ(screen.RendererFilter()->Name(), c.filterName);
        screen.ApplyWindow();
        const TDSScreenPlacement p = screen.Picture().Placement;
        EXPECT_EQ(p.Shown, c.shown) << c.filterName;
        EXPECT_EQ(p.FlipHorizontal && p.FlipVertical, c.flipped) << c.filterName;
        EXPECT_EQ(Edges(p.Target), c.target) << c.filterName;
        EXPECT_EQ(p.KeepAspect, c.keepAspect) << c.filterName;
        if (c.shown) {
            EXPECT_EQ(p.BackgroundColor, 0x00CDD1C5u) << c.filterName;
        }
        screen.ReleaseRenderer();
        EXPECT_FALSE(screen.Picture().Placement.Shown);
    }
}

// The VMR9 kind: a zoom that leaves the picture is refused with "can't zoom" and the previous
// source stays; a deinterlacing name selects the technique with exactly those flags.
TEST(PreviewScreen, Vmr9ZoomAndDeinterlacing) {
    if (media::PreviewDeinterlaceTechniques().empty())
        GTEST_SKIP() << "no deinterlacer installed";
    media::Graph graph;
    TDSScreen screen;
    QStringList errors;
    screen.OnError = [&](int code, const QString& text) {
        errors << QString("%1 %2").arg(code).arg(text);
    };
    screen.Graph = &graph;
    screen.Renderer = 1;
    screen.PanelWidth = 320;
    screen.PanelHeight = 240;
    screen.VideoWidth = 640;
    screen.VideoHeight = 480;
    screen.DeinterlaceMode = QStringLiteral("  Pixel Adaptive ");
    screen.ZoomRatio = 50;
    screen.CreateRenderer(0);
    screen.ApplyWindow();
    EXPECT_EQ(Edges(screen.Picture().Placement.Source.toRect()),
              (std::array<int, 4>{160, 120, 480, 360}));
    EXPECT_EQ(screen.SelectedDeinterlaceFlags(), 0x40);
    auto* sink = screen.RendererFilter()->QueryInterface<media::IPreviewSink>();
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(sink->DeinterlaceMethod(), "yadif");

    screen.ZoomShiftX = 400; // the zoomed part would end past the right edge
    screen.DeinterlaceMode = QStringLiteral("Pixel Adaptive, Edge Filtering");
    screen.ApplyWindow();
    EXPECT_EQ(errors, QStringList{"0 can't zoom"});
    EXPECT_EQ(Edges(screen.Picture().Placement.Source.toRect()),
              (std::array<int, 4>{160, 120, 480, 360}));
    EXPECT_EQ(screen.SelectedDeinterlaceFlags(), 0x50);
    EXPECT_EQ(sink->DeinterlaceMethod(), "greedyh");

    // With the renderer's default the name is not looked at.
    screen.ZoomShiftX = 0;
    screen.DeinterlaceUseDefault = true;
    screen.DeinterlaceMode = QStringLiteral("BOB Line Replicate");
    screen.ApplyWindow();
    EXPECT_EQ(sink->DeinterlaceMethod(), "greedyh");
    EXPECT_EQ(errors.size(), 1);
}

int CountFrames(const QString& path) {
    return RunTool("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0",
                               "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path})
        .trimmed()
        .toInt();
}

// The preview takes pictures beside the encoder without changing what the encoder writes.
TEST(PreviewScreen, ConversionWithThePreviewShownWritesTheSameFile) {
    Media& m = Media::Get();
    QTemporaryDir out;
    QString outputs[2];
    std::atomic<bool> pictureShown{false};
    for (int shown = 0; shown < 2; ++shown) {
        TKXVideoEdit e;
        Recorder r;
        r.Attach(e);
        e.Panel_Resize(236, 180);
        e.setVideo_Renderer(shown ? kx::VR_VideoRenderer : kx::VR_NONE);
        // Pictures arrive on the sink's thread; a short run may end before the next poll.
        const std::function<void()> notify = e.Screen().OnPictureChanged;
        e.Screen().OnPictureChanged = [&e, &pictureShown, notify] {
            if (!e.PreviewPicture().Frame.isNull())
                pictureShown = true;
            notify();
        };
        outputs[shown] = out.filePath(QString("out%1.mpg").arg(shown));
        e.Input_AddVideoFile(m.avi2s, -1, -1, -1, 1);
        e.Input_AddAudioFile(m.avi2s, -1, -1, -1, m.avi2s);
        e.setOutput_File_Name(outputs[shown]);
        e.setOutput_Format(kx::Format_IndStr_Standard_MPEG);
        for (const auto& [name, value] : {std::pair{"OUTPUT_FORMAT", "MPEG1"},
                                          {"VIDEO_FORMAT", "MPEG1"},
                                          {"AUDIO_FORMAT", "MP2"}})
            e.Standard_MPEG_Parameter_Add(name, value);
        e.Start();
        ASSERT_TRUE(e.WaitForFree(kRunTimeoutMs));
        ASSERT_TRUE(r.errorTexts.isEmpty()) << r.AllErrors().toStdString();
        ASSERT_EQ(r.Events().last(), "stop");
        // After the run the panel shows no picture again.
        EXPECT_FALSE(e.PreviewPicture().Placement.Shown);
    }
    EXPECT_TRUE(pictureShown);
    const testsupport::MediaInfo a = testsupport::ProbeMedia(outputs[0]);
    const testsupport::MediaInfo b = testsupport::ProbeMedia(outputs[1]);
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    const int frames = CountFrames(outputs[0]);
    EXPECT_EQ(frames, 50);
    EXPECT_EQ(CountFrames(outputs[1]), frames);
    EXPECT_GT(Psnr(outputs[1], outputs[0]), 50.0);
}

// A panel that takes its time over a picture holds nothing back: the encoder reaches the end
// while the preview still sits on its first picture.
TEST(PreviewScreen, ASlowPreviewDoesNotHoldTheConversion) {
    QTemporaryDir out;
    // Long enough for many pictures to pass the preview's entrance while the first is held.
    const QString input = out.filePath("in8s.avi");
    ASSERT_TRUE(testsupport::MakeTestAvi(input, 8.0));
    TKXVideoEdit e;
    Recorder r;
    r.Attach(e);
    e.Panel_Resize(236, 180);
    std::atomic<bool> nearEnd{false};
    std::atomic<bool> heldUntilEnd{false};
    std::atomic<int> pictures{0};
    const TProgressEvent recordProgress = e.OnProgress;
    e.OnProgress = [&](int percent) {
        recordProgress(percent);
        if (percent >= 95)
            nearEnd = true;
    };
    const std::function<void()> notify = e.Screen().OnPictureChanged;
    e.Screen().OnPictureChanged = [&, notify] {
        // Only the sink's thread brings pictures; the first one is held.
        if (!e.PreviewPicture().Frame.isNull() && pictures++ == 0) {
            QDeadlineTimer limit(15000);
            while (!nearEnd && !limit.hasExpired())
                QThread::msleep(5);
            heldUntilEnd = nearEnd.load();
        }
        notify();
    };
    e.Input_AddVideoFile(input, -1, -1, -1, 1);
    e.Input_AddAudioFile(input, -1, -1, -1, input);
    const QString output = out.filePath("slow-preview.mpg");
    e.setOutput_File_Name(output);
    e.setOutput_Format(kx::Format_IndStr_Standard_MPEG);
    e.Standard_MPEG_Parameter_Add("OUTPUT_FORMAT", "MPEG1");
    e.Standard_MPEG_Parameter_Add("VIDEO_FORMAT", "MPEG1");
    e.Start();
    ASSERT_TRUE(e.WaitForFree(kRunTimeoutMs));
    EXPECT_TRUE(r.errorTexts.isEmpty()) << r.AllErrors().toStdString();
    EXPECT_EQ(r.Events().last(), "stop");
    EXPECT_GE(pictures.load(), 1);
    EXPECT_TRUE(heldUntilEnd);
    EXPECT_EQ(CountFrames(output), 200);
}

// A preview plays the file at its own pace, shows it in the panel and (when asked) plays its
// sound; a change of the screen settings during the run places the picture again.
TEST(PreviewScreen, PreviewPlaysToTheEndWithItsSound) {
    Media& m = Media::Get();
    for (bool withSound : {true, false}) {
        SCOPED_TRACE(withSound ? "with sound" : "silent");
        TKXVideoEdit e;
        Recorder r;
        r.Attach(e);
        QStringList filters;
        e.OnFilterAdded = [&](const QString& name, media::Filter*) { filters << name; };
        e.setMode(kx::Mode_Preview);
        e.setAudio_Preview_Enabled(withSound);
        e.Panel_Resize(320, 200);
        std::array<int, 4> before{}, afterStretch{}, afterResize{};
        const TStartEvent recordStart = e.OnStart;
        e.OnStart = [&] {
            recordStart();
            before = Edges(e.PreviewPicture().Placement.Target);
            e.setScreen_Stretch(true);
            e.Screen_Update();
            afterStretch = Edges(e.PreviewPicture().Placement.Target);
            e.Panel_Resize(400, 300);
            afterResize = Edges(e.PreviewPicture().Placement.Target);
        };
        e.Input_AddVideoFile(m.avi2s, -1, -1, -1, 1);
        e.Input_AddAudioFile(m.avi2s, -1, -1, -1, m.avi2s);
        QElapsedTimer clock;
        clock.start();
        e.Start();
        ASSERT_TRUE(e.WaitForFree(kRunTimeoutMs));
        const QStringList events = r.Events();
        EXPECT_TRUE(r.errorTexts.isEmpty()) << r.AllErrors().toStdString();
        ASSERT_FALSE(events.isEmpty());
        EXPECT_EQ(events.first(), "start");
        EXPECT_EQ(events.last(), "stop");
        // Played, not converted: the 2 s clip takes about its own length.
        EXPECT_GE(clock.elapsed(), 1500);
        ASSERT_FALSE(r.progress.empty());
        EXPECT_TRUE(std::is_sorted(r.progress.begin(), r.progress.end()))
            << events.join(",").toStdString();
        EXPECT_GE(r.progress.back(), 90) << events.join(",").toStdString();
        EXPECT_EQ(filters.contains("Audio Output"), withSound) << filters.join(",").toStdString();
        // 160x120 letterboxed into 320x200, then stretched, then the bigger panel.
        EXPECT_EQ(before, (std::array<int, 4>{26, 0, 293, 200}));
        EXPECT_EQ(afterStretch, (std::array<int, 4>{0, 0, 320, 200}));
        EXPECT_EQ(afterResize, (std::array<int, 4>{0, 0, 400, 300}));
    }
}

} // namespace

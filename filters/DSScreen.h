#pragma once
// The preview screen: the renderer at the end of the video branch, and where its picture goes
// in the engine panel. The renderer is one sink of the media layer for every renderer kind; it
// hands its pictures here, and the panel paints the latest one as the placement says.
//
// Threads. The run's worker creates, connects and releases the renderer; the owning thread of
// the engine changes the settings and re-applies them while the run works. The engine holds
// `Lock()` around every use of the settings fields and of CreateRenderer, ConnectInput,
// ApplyWindow and ReleaseRenderer. The latest picture and the placement have a lock of their
// own: the sink's streaming thread writes the picture, the panel's thread reads both.

#include "filters/DSEvents.h"
#include "platform/media/Graph.h"
#include "util/KXWideStringList.h"

#include <QImage>
#include <QRect>
#include <QRectF>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace media {
class IPreviewSink;
}

/// Where and how the panel paints the latest picture.
struct TDSScreenPlacement {
    bool Shown = false;      ///< a renderer that paints exists
    QRect Target;            ///< panel coordinates
    QRectF Source;           ///< part of the picture, in video pixels (VideoWidth x VideoHeight)
    bool KeepAspect = false; ///< letterbox the source inside the target instead of stretching
    bool FlipHorizontal = false;
    bool FlipVertical = false;
    quint32 BackgroundColor = 0; ///< 0x00BBGGRR, around the picture
    int VideoWidth = 0;
    int VideoHeight = 0;
};

/// What the panel needs to paint: the latest picture (null: none yet) and its placement.
struct TDSScreenPicture {
    QImage Frame; ///< may be smaller than the video; Source is scaled to it
    TDSScreenPlacement Placement;
};

/// The placement settings the engine's screen properties hold, copied into the screen as a
/// whole (at a run's start and by the engine's Screen_Update).
struct TDSScreenSettings {
    bool AspectOverride = false;
    std::int32_t AspectX = 16;
    std::int32_t AspectY = 9;
    quint32 BackgroundColor = 0;
    bool FlipHorizontal = false;
    bool FlipVertical = false;
    QString DeinterlaceMode;
    bool DeinterlaceUseDefault = false;
    std::int32_t ZoomRatio = 0;
    std::int32_t ZoomShiftX = 0;
    std::int32_t ZoomShiftY = 0;
    bool Stretch = false;

    bool operator==(const TDSScreenSettings&) const = default;
};

class TDSScreen : public TDSScreenSettings {
public:
    TDSScreen();
    virtual ~TDSScreen();
    TDSScreen(const TDSScreen&) = delete;
    TDSScreen& operator=(const TDSScreen&) = delete;

    // Settings, copied in by the engine (see the thread rule above); the rest are in the base.
    media::Graph* Graph = nullptr;                 ///< the engine's, not owned
    const TKXWideStringList* ErrorTexts = nullptr; ///< the engine's, not owned
    TKXErrorEvent OnError;
    std::int32_t PanelHeight = 0;
    std::int32_t PanelWidth = 0;
    quint8 Renderer = 0; ///< 0 video renderer, 1 VMR9, 2 EVR, 3 (any other) null renderer
    std::int32_t VideoHeight = 0;
    std::int32_t VideoWidth = 0;
    /// A preview shows pictures at their own pace; a conversion drops pictures instead of
    /// waiting for the screen.
    bool RealTime = false;

    /// Any thread: a new picture arrived (the panel should repaint). Set before the first run.
    std::function<void()> OnPictureChanged;

    std::mutex& Lock() { return lock_; }

    /// The picture rectangle of aspect X:Y letterboxed into W x H (W 0: the panel; X and Y both
    /// 1: the video's own aspect).
    QRect LetterboxRect(int w, int h, int x, int y) const;
    /// The part of a VW x VH video seen at zoom Z percent, shifted by SX, SY.
    static QRect ZoomRect(int vw, int vh, int z, int sx, int sy);
    /// The name of a deinterlacing technique from its flags.
    static QString TechniqueName(quint32 flags);

    /// Creates the renderer of kind `Renderer` and adds it to `Graph`.
    void CreateRenderer(int extraStreams);
    /// Connects the source pin to the renderer's input; E_FAIL without a renderer.
    virtual media::HRESULT ConnectInput(const media::PinPtr& source);
    /// Places the picture in the panel as the settings say.
    void ApplyWindow();
    /// Drops the renderer; the panel then shows no picture.
    void ReleaseRenderer();

    /// The renderer's filter (null before CreateRenderer and after ReleaseRenderer).
    const media::FilterPtr& RendererFilter() const { return renderer_; }
    /// Flags of the deinterlacing technique the last ApplyWindow selected; -1 for none.
    int SelectedDeinterlaceFlags() const { return selectedFlags_; }

    /// Any thread: the latest picture and its placement.
    TDSScreenPicture Picture() const;

private:
    void Publish(const TDSScreenPlacement& placement);
    /// What every kind shows: the picture's size on the background colour.
    TDSScreenPlacement ShownPlacement() const;
    /// The zoomed part of the picture, or an empty rectangle when it would leave the picture
    /// or the picture's size is not known.
    QRect ZoomInsideVideo() const;
    void ApplyVideoRenderer();
    void ApplyVmr9();
    void ApplyEvr();
    void RefreshVideoSize();

    std::mutex lock_;
    media::FilterPtr renderer_;
    media::IPreviewSink* sink_ = nullptr; ///< borrowed from renderer_
    QRect zoomSource_;                    ///< the last source the VMR9 kind accepted
    int selectedFlags_ = -1;

    struct Shared; ///< latest picture and placement; shared with the sink's frame handler
    std::shared_ptr<Shared> shared_;
};

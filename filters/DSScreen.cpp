/*
 * Places the preview renderer inside the panel and keeps the latest frame and placement for
 * painting. CreateRenderer picks one of four renderers from Renderer, adds it to the graph and
 * installs a frame callback that writes into shared state through a weak pointer, so a frame
 * arriving after the screen is gone is dropped. The Apply methods compute a placement per renderer
 * kind, a target rectangle in the panel, a source rectangle in the picture and flags, and publish
 * it under the mutex. Picture returns frame and placement together, and empty ones until a
 * placement marked shown has been published.
 */
#include "filters/DSScreen.h"

#include "filters/DSBaseFilter.h"
#include "platform/media/PreviewSink.h"

#include <QMutex>
#include <QMutexLocker>

#include <cmath>

namespace {

struct RendererKind {
    const char* name;
    const char* classId;
};

// Every value above 2 falls back to the last entry.
RendererKind KindOf(quint8 renderer) {
    switch (renderer) {
    case 0:
        return {"Video Renderer", "{70E102B0-5556-11CE-97C0-00AA0055595A}"};
    case 1:
        return {"VMR9", "{51B4ABF3-748F-4E3B-A276-C828330E926A}"};
    case 2:
        return {"EVR", "{FA10746C-9B63-4B6C-BC49-FC300EA5F256}"};
    default:
        return {"Screen NULL Renderer", "{C1F400A4-3F08-11D3-9F0B-006008039E37}"};
    }
}

// Rounding to nearest with halves to the even neighbour (the default floating-point mode).
int RoundEven(double v) {
    // For example, 2.5 gives 2 and 3.5 gives 4.
    return int(std::nearbyint(v));
}

bool InsideVideo(const QRect& r, int vw, int vh) {
    return r.width() > 0 && r.height() > 0 && r.left() >= 0 && r.top() >= 0 &&
           r.left() + r.width() <= vw && r.top() + r.height() <= vh;
}

} // namespace

struct TDSScreen::Shared {
    mutable QMutex mutex; ///< guards frame and placement
    QImage frame;
    TDSScreenPlacement placement;
};

TDSScreen::TDSScreen()
    : shared_(std::make_shared<Shared>()) {}

TDSScreen::~TDSScreen() = default;

// Width 0 means the panel size and x = y = 1 the video size. Panel 800x600 with video 1920x1080:
// 800/600 is below 1920/1080, so width 800, height RoundEven(1080/1920*800) = 450, top
// RoundEven(300 - 225) = 75, giving (0, 75, 800, 450). Unusable sizes give a zero-sized rect at
// the panel's centre.
QRect TDSScreen::LetterboxRect(int w, int h, int x, int y) const {
    if (w == 0) {
        w = PanelWidth;
        h = PanelHeight;
    }
    if (x == 1 && y == 1) {
        x = VideoWidth;
        y = VideoHeight;
    }
    int width = 0;
    int height = 0;
    if (w >= 1 && h >= 1 && x > 0 && y > 0) {
        if (double(w) / h >= double(x) / y) {
            width = RoundEven(double(x) / y * h);
            height = h;
        } else {
            width = w;
            height = RoundEven(double(y) / x * w);
        }
    }
    const int left = RoundEven(w / 2.0 - width / 2.0);
    const int top = RoundEven(h / 2.0 - height / 2.0);
    return QRect(left, top, width, height);
}

// z is the percentage cut from the width, and the height follows the picture's aspect. 1000x500
// with z = 20 and no shift: w = 800, h = 400, margins 100 and 50, giving corners (100, 50) to
// (899, 449). A negative z gives a window larger than the picture. The 64-bit product keeps vw*z
// from overflowing.
QRect TDSScreen::ZoomRect(int vw, int vh, int z, int sx, int sy) {
    const double w = vw - double(std::int64_t(vw) * z) / 100.0;
    const double h = vw != 0 ? w * vh / vw : 0.0;
    const double mx = (vw - w) / 2.0;
    const double my = (vh - h) / 2.0;
    const int left = int(std::trunc(mx)) + sx;
    const int top = int(std::trunc(my)) + sy;
    const int right = sx + int(std::trunc(w)) + int(std::trunc(mx));
    const int bottom = sy + int(std::trunc(h)) + int(std::trunc(my));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// Entries run from the highest flag down. For 0x06: 0x04 matches, leaving 2; 0x02 matches, leaving
// 0; the result is "Median Filtering, BOB Vertical Stretch".
QString TDSScreen::TechniqueName(quint32 flags) {
    if (flags == 0)
        return QStringLiteral("Unknown/Proprietary");
    static const struct {
        quint32 flag;
        int position;
        const char* text;
    } kTechniques[] = {
        {0x80, 7, "Motion Vector Steered, "}, {0x40, 6, "Pixel Adaptive, "},
        {0x20, 5, "Field Adaptive, "},        {0x10, 4, "Edge Filtering, "},
        {0x04, 2, "Median Filtering, "},      {0x02, 1, "BOB Vertical Stretch, "},
        {0x01, 0, "BOB Line Replicate, "},
    };
    QString name;
    quint32 rest = flags;
    // A flag counts only when nothing above it is left over, so an unnamed flag (0x08) ends
    // the list there.
    for (const auto& t : kTechniques) {
        if ((rest >> t.position) == 1) {
            name += QLatin1String(t.text);
            rest &= ~t.flag;
        }
    }
    name = name.trimmed();
    // The first trim leaves a trailing comma; replacing it with a space and trimming again removes
    // it.
    if (name.endsWith(QLatin1Char(',')))
        name[name.size() - 1] = QLatin1Char(' ');
    return name.trimmed();
}

void TDSScreen::CreateRenderer(int) {
    ReleaseRenderer();
    if (!Graph)
        return;
    const RendererKind kind = KindOf(Renderer);
    media::PreviewSinkOptions options;
    options.classId = QString::fromLatin1(kind.classId);
    // Only the three real renderers deliver frames, and only renderer 1 is asked for a
    // deinterlacer.
    options.deliverFrames = Renderer <= 2;
    options.deinterlacer = Renderer == 1;
    options.realTime = RealTime;
    // The callback holds a weak pointer and a copy of OnPictureChanged taken now, so a handler set
    // later is not called for frames. The handler runs outside the lock, so it may call Picture,
    // which takes the same mutex.
    std::weak_ptr<Shared> shared = shared_;
    std::function<void()> notify = OnPictureChanged;
    media::FilterPtr filter =
        media::CreatePreviewSink(options, [shared, notify](const QImage& picture, int, int) {
            if (auto s = shared.lock()) {
                {
                    QMutexLocker l(&s->mutex);
                    s->frame = picture;
                }
                if (notify)
                    notify();
            }
        });
    // Renderer set-up failures are not reported: the preview stays empty, the run goes on.
    if (!filter || media::Failed(Graph->AddFilter(filter, QString::fromLatin1(kind.name))))
        return;
    renderer_ = filter;
    sink_ = filter->QueryInterface<media::IPreviewSink>();
    // A new renderer starts with no zoom kept and no deinterlace technique selected.
    zoomSource_ = QRect();
    selectedFlags_ = -1;
}

media::HRESULT TDSScreen::ConnectInput(const media::PinPtr& source) {
    media::PinPtr input;
    // Before CreateRenderer has succeeded there is nothing to connect to.
    if (!renderer_ || !Graph ||
        !FindPin(renderer_.get(), int(media::PinDirection::Input), 1, input))
        return media::E_FAIL;
    return Graph->Connect(source, input);
}

void TDSScreen::RefreshVideoSize() {
    int w = 0;
    int h = 0;
    // On failure the previous size stays.
    if (sink_ && media::Succeeded(sink_->NativeVideoSize(w, h))) {
        VideoWidth = w;
        VideoHeight = h;
    }
}

void TDSScreen::ApplyWindow() {
    if (!renderer_)
        return;
    switch (Renderer) {
    case 0:
        ApplyVideoRenderer();
        break;
    case 1:
        ApplyVmr9();
        break;
    case 2:
        ApplyEvr();
        break;
    default:
        break; // the null renderer shows nothing
    }
}

void TDSScreen::ApplyVideoRenderer() {
    if (!Graph)
        return;
    // The size is asked for only while unknown, whereas the other renderers ask on every call.
    if (VideoWidth <= 0 || VideoHeight <= 0)
        RefreshVideoSize();
    TDSScreenPlacement p = ShownPlacement();
    // A source outside the picture is refused; the default (whole picture) stays.
    if (ZoomRatio >= 0)
        p.Source = ZoomInsideVideo();
    // Stretch fills the panel; otherwise the picture is letterboxed by the override aspect or by
    // the video's own size.
    if (Stretch)
        p.Target = QRect(0, 0, PanelWidth, PanelHeight);
    else if (AspectOverride)
        p.Target = LetterboxRect(PanelWidth, PanelHeight, AspectX, AspectY);
    else
        p.Target = LetterboxRect(PanelWidth, PanelHeight, VideoWidth, VideoHeight);
    Publish(p);
}

void TDSScreen::ApplyVmr9() {
    if (!Graph)
        return;
    RefreshVideoSize();
    TDSScreenPlacement p = ShownPlacement();
    p.KeepAspect = !(Stretch || AspectOverride);
    p.FlipHorizontal = FlipHorizontal;
    p.FlipVertical = FlipVertical;
    // With an override the target is already letterboxed; otherwise the renderer keeps the aspect
    // inside the whole panel unless stretching.
    if (Stretch || !AspectOverride)
        p.Target = QRect(0, 0, PanelWidth, PanelHeight);
    else
        p.Target = LetterboxRect(PanelWidth, PanelHeight, AspectX, AspectY);
    if (VideoWidth > 0 && VideoHeight > 0) {
        // A zoom that does not fit keeps the previous source and sends code 0 straight to OnError,
        // bypassing the error table; without a known video size the source is left as it was.
        if (ZoomRatio < 1) {
            zoomSource_ = QRect();
        } else {
            const QRect zoom = ZoomInsideVideo();
            if (!zoom.isNull()) {
                zoomSource_ = zoom;
            } else if (OnError) {
                try {
                    OnError(0, QStringLiteral("can't zoom"));
                } catch (...) {
                }
            }
        }
    }
    p.Source = zoomSource_;
    // Only the first technique whose name equals the trimmed DeinterlaceMode is tried;
    // selectedFlags_ changes only when the renderer accepts it.
    if (!DeinterlaceUseDefault && sink_ && !sink_->DeinterlaceMethod().isEmpty()) {
        const QString wanted = DeinterlaceMode.trimmed();
        for (const media::DeinterlaceTechnique& t : media::PreviewDeinterlaceTechniques()) {
            if (TechniqueName(t.flags) != wanted)
                continue;
            if (media::Succeeded(sink_->SetDeinterlaceMethod(t.method)))
                selectedFlags_ = int(t.flags);
            break;
        }
    }
    Publish(p);
}

void TDSScreen::ApplyEvr() {
    if (!Graph)
        return;
    RefreshVideoSize();
    TDSScreenPlacement p = ShownPlacement();
    p.Target = QRect(0, 0, PanelWidth, PanelHeight);
    // Here AspectOverride has no effect; only Stretch decides whether the aspect is kept.
    p.KeepAspect = !Stretch;
    // The renderer takes the source as a share of the picture; beyond it, it refuses.
    if (ZoomRatio >= 1)
        p.Source = ZoomInsideVideo();
    Publish(p);
}

TDSScreenPlacement TDSScreen::ShownPlacement() const {
    TDSScreenPlacement p;
    // Shown marks a published placement; the default one, restored on release, makes Picture
    // return nothing to paint.
    p.Shown = true;
    p.BackgroundColor = BackgroundColor;
    p.VideoWidth = VideoWidth;
    p.VideoHeight = VideoHeight;
    return p;
}

QRect TDSScreen::ZoomInsideVideo() const {
    if (VideoWidth <= 0 || VideoHeight <= 0)
        return QRect();
    const QRect zoom = ZoomRect(VideoWidth, VideoHeight, ZoomRatio, ZoomShiftX, ZoomShiftY);
    return InsideVideo(zoom, VideoWidth, VideoHeight) ? zoom : QRect();
}

void TDSScreen::Publish(const TDSScreenPlacement& placement) {
    {
        QMutexLocker l(&shared_->mutex);
        shared_->placement = placement;
    }
    // Notifying after the lock is released lets the handler read Picture at once.
    if (OnPictureChanged)
        OnPictureChanged();
}

void TDSScreen::ReleaseRenderer() {
    const bool had = static_cast<bool>(renderer_);
    sink_ = nullptr;
    renderer_.reset();
    {
        QMutexLocker l(&shared_->mutex);
        shared_->frame = QImage();
        shared_->placement = TDSScreenPlacement();
    }
    // Only a release that dropped a renderer notifies, so the release at the start of
    // CreateRenderer stays silent when there was none.
    if (had && OnPictureChanged)
        OnPictureChanged();
}

TDSScreenPicture TDSScreen::Picture() const {
    // Frame and placement are copied under one lock, so they never mix a frame with a placement
    // from another update.
    QMutexLocker l(&shared_->mutex);
    TDSScreenPicture p;
    if (shared_->placement.Shown) {
        p.Frame = shared_->frame;
        p.Placement = shared_->placement;
    }
    return p;
}

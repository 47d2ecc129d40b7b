/*
 * Paints the engine's preview surface and reports its size back to the engine. Each paint asks the
 * adapter afresh. A shown preview picture is drawn into the rectangle its placement gives:
 * cropped, scaled, fitted and mirrored as set there. Otherwise the background picture is drawn in
 * its draw mode. Repaints are triggered by the adapter's repaintRequested signal, and resizes go
 * back to it through PreviewAreaResized.
 */
#include "app/EnginePanel.h"

#include "app/batch/EngineAdapter.h"

#include <QPainter>
#include <QResizeEvent>

namespace {

// Reads the packed value with red in the low byte: 0x00FF0000 gives blue 255, with red and green
// 0.
QColor FromBgr(quint32 c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The picture's source part (in video pixels) drawn into its target, as the screen placed it.
void PaintPicture(QPainter& p, const TDSScreenPicture& picture) {
    const TDSScreenPlacement& place = picture.Placement;
    const QImage& frame = picture.Frame;
    if (frame.isNull() || place.Target.isEmpty())
        return;
    int vw = place.VideoWidth;
    int vh = place.VideoHeight;
    if (vw <= 0 || vh <= 0) {
        vw = frame.width();
        vh = frame.height();
    }
    const QRectF source = place.Source.isEmpty() ? QRectF(0, 0, vw, vh) : place.Source;
    // The picture may be smaller than the video it shows.
    const double sx = double(frame.width()) / vw;
    const double sy = double(frame.height()) / vh;
    const QRectF pixels(source.x() * sx, source.y() * sy, source.width() * sx,
                        source.height() * sy);
    QRectF target = place.Target;
    if (place.KeepAspect) {
        // A 400x200 source in an 800x600 target fits to 800x400, centred with 100 px bands above
        // and below.
        QRectF fitted(QPointF(0, 0), source.size().scaled(target.size(), Qt::KeepAspectRatio));
        fitted.moveCenter(target.center());
        target = fitted;
    }
    p.save();
    // Clips to the placed target rather than the fitted one, so no part of the picture paints
    // outside the rectangle the screen gave.
    p.setClipRect(place.Target);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (place.FlipHorizontal || place.FlipVertical) {
        const QPointF c = target.center();
        p.translate(c);
        // Mirrors about the fitted target's centre, so a flipped picture stays where it would be
        // unflipped.
        p.scale(place.FlipHorizontal ? -1 : 1, place.FlipVertical ? -1 : 1);
        p.translate(-c);
    }
    p.drawImage(target, frame, pixels);
    p.restore();
}

} // namespace

EnginePanel::EnginePanel(EngineAdapter* engine, QWidget* parent)
    : QWidget(parent)
    , m_engine(engine) {
    setObjectName(QStringLiteral("VideoEdit"));
    if (engine)
        connect(engine, &EngineAdapter::repaintRequested, this, qOverload<>(&QWidget::update));
}

void EnginePanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect area = rect();
    // The engine's colour is painted first, so every return below, including a null background
    // image, leaves the panel filled.
    p.fillRect(area, m_engine ? m_engine->BackgroundColor() : QColor(197, 209, 205));
    if (!m_engine)
        return;
    const TDSScreenPicture picture = m_engine->PreviewPicture();
    if (picture.Placement.Shown) {
        p.fillRect(area, FromBgr(picture.Placement.BackgroundColor));
        PaintPicture(p, picture);
        return;
    }
    const QImage background = m_engine->BackgroundImage();
    if (background.isNull())
        return;
    // Mode 1 stretches to the whole panel and 2 tiles from the top-left. Any other value centres
    // the image at its own size, cropped by the panel when larger.
    switch (m_engine->BackgroundDrawMode()) {
    case 1:
        p.drawImage(area, background);
        break;
    case 2:
        p.drawTiledPixmap(area, QPixmap::fromImage(background));
        break;
    default: {
        QRect target(QPoint(0, 0), background.size());
        target.moveCenter(area.center());
        p.drawImage(target, background);
        break;
    }
    }
}

void EnginePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The base handler runs first; the engine then gets the new size so it can place the next
    // picture for it.
    if (m_engine)
        m_engine->PreviewAreaResized(event->size());
}

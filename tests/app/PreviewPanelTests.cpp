// The engine panel paints the preview picture where the screen placed it.

#include "app/EnginePanel.h"
#include "app/batch/EngineAdapter.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

// An engine that only answers what the panel asks.
class PictureEngine : public EngineAdapter {
public:
    bool IsFree() const override { return true; }
    void SetupConversion(const QString&, const QString&) override {}
    void ClearInputs() override {}
    void Stop() override {}
    TDSScreenPicture PreviewPicture() const override { return picture; }
    QColor BackgroundColor() const override { return Qt::black; }
    void PreviewAreaResized(const QSize& size) override { area = size; }

    TDSScreenPicture picture;
    QSize area;
};

// 64 x 32: left half red, right half blue.
QImage Halves() {
    QImage image(64, 32, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, x < 32 ? Qt::red : Qt::blue);
    return image;
}

QColor At(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

TEST(PreviewPanel, PaintsThePictureWherePlaced) {
    PictureEngine engine;
    EnginePanel panel(&engine);
    panel.resize(200, 100);
    panel.show();
    EXPECT_EQ(engine.area, QSize(200, 100));

    struct Case {
        const char* name;
        QRect target;
        QRectF source;
        bool flipH;
        bool keepAspect;
        QPoint probe;    // a point inside the picture
        QColor expected; // its colour
    };
    const quint32 grey = 0x00808080;
    const Case cases[] = {
        {"stretched into a target", QRect(20, 10, 100, 80), QRectF(), false, false, QPoint(25, 50),
         Qt::red},
        {"mirrored", QRect(20, 10, 100, 80), QRectF(), true, false, QPoint(25, 50), Qt::blue},
        {"zoomed into the right half", QRect(0, 0, 200, 100), QRectF(32, 8, 32, 16), false, false,
         QPoint(5, 50), Qt::blue},
        // 2:1 into a square: a border above and below the picture.
        {"letterboxed in the target", QRect(0, 0, 100, 100), QRectF(), false, true, QPoint(50, 10),
         QColor(0x80, 0x80, 0x80)},
    };
    for (const Case& c : cases) {
        engine.picture.Frame = Halves();
        engine.picture.Placement.Shown = true;
        engine.picture.Placement.Target = c.target;
        engine.picture.Placement.Source = c.source;
        engine.picture.Placement.FlipHorizontal = c.flipH;
        engine.picture.Placement.KeepAspect = c.keepAspect;
        engine.picture.Placement.BackgroundColor = grey;
        engine.picture.Placement.VideoWidth = 64;
        engine.picture.Placement.VideoHeight = 32;
        const QImage shot = panel.grab().toImage();
        EXPECT_EQ(At(shot, c.probe.x(), c.probe.y()), c.expected) << c.name;
        // Outside the target: the background colour.
        if (c.target.left() > 0) {
            EXPECT_EQ(At(shot, 5, 5), QColor(0x80, 0x80, 0x80)) << c.name;
        }
    }

    // A renderer that paints nothing (or none at all): the panel's own background.
    engine.picture = TDSScreenPicture();
    engine.picture.Frame = Halves();
    const QImage shot = panel.grab().toImage();
    EXPECT_EQ(At(shot, 100, 50), QColor(Qt::black));
}

} // namespace

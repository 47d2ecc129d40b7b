/*
 * Shows the window's icon in the desktop tray through a QSystemTrayIcon that the first Add creates
 * and later calls reuse. Add sets the picture and tip and shows it, Delete only hides it, and the
 * tray's activations become clicked signals. The program's icon is also drawn here, at several
 * sizes, with QPainter.
 */
#include "app/ui/TrayIcon.h"

#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

TrayIcon::~TrayIcon() = default;

QtTrayIcon::QtTrayIcon(QObject* parent)
    : TrayIcon(parent) {}

QtTrayIcon::~QtTrayIcon() = default;

bool QtTrayIcon::IsAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void QtTrayIcon::Add(const QIcon& icon, const QString& tip) {
    if (!icon_) {
        // Made on first use: a QSystemTrayIcon asks the desktop for its tray when created.
        icon_ = std::make_unique<QSystemTrayIcon>();
        connect(icon_.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // Trigger (a plain click) becomes Left and Context becomes Right; any other
                    // reason, such as DoubleClick or MiddleClick, emits nothing.
                    if (reason == QSystemTrayIcon::Trigger)
                        Q_EMIT clicked(Button::Left);
                    else if (reason == QSystemTrayIcon::Context)
                        Q_EMIT clicked(Button::Right);
                });
    }
    icon_->setIcon(icon);
    icon_->setToolTip(tip);
    icon_->show();
}

void QtTrayIcon::Delete() {
    // Only hides: the QSystemTrayIcon and its connection stay, so a later Add shows the same
    // object again.
    if (icon_)
        icon_->hide();
}

bool QtTrayIcon::IsShown() const {
    return icon_ && icon_->isVisible();
}

QIcon ReelvaneIcon() {
    QIcon icon;
    // One pixmap per size, so QIcon can pick the closest one for whatever size is asked of it.
    for (int size : {16, 22, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = size;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 70, 120));
        p.drawEllipse(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92));
        p.setBrush(QColor(200, 220, 240));
        const qreal hole = s * 0.22;
        const QPointF centre(s / 2, s / 2);
        // Four holes around the centre. At 32 px each hole is 7 px wide, and its centre lies 8.3
        // px above, right of, below or left of the icon's centre.
        const QPointF offsets[] = {{0, -0.26}, {0.26, 0}, {0, 0.26}, {-0.26, 0}};
        for (const QPointF& o : offsets)
            p.drawEllipse(centre + o * s, hole / 2, hole / 2);
        p.drawEllipse(centre, s * 0.06, s * 0.06);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

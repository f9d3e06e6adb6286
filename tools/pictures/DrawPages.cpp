// The main window, its pages and the dialogs.
#include "Drawings.h"

#include <QPainterPath>

#include <cmath>

namespace pictures {

void spinner(QPainter& p, const QRect& r, int frame, int frames, const QColor& background)
{
    p.fillRect(r, background);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QPointF c = QRectF(r).center();
    const qreal radius = std::min(r.width(), r.height()) * 0.36;
    const qreal dot = std::max<qreal>(1.2, radius * 0.24);
    for (int i = 0; i < frames; ++i) {
        // The head of the ring is dot `frame`; the dots behind it fade.
        const int age = (frame - i + frames) % frames;
        const qreal a = 2 * M_PI * i / frames - M_PI / 2;
        QColor col = colour::accent;
        col.setAlphaF(std::max(0.15, 1.0 - age * 0.8 / frames * 1.6));
        p.setBrush(col);
        p.drawEllipse(QPointF(c.x() + radius * std::cos(a), c.y() + radius * std::sin(a)), dot, dot);
    }
    p.restore();
}

void connectScene(QPainter& p, const QRect& r, int frame)
{
    p.fillRect(r, colour::white);
    const bool idle = frame < 0;
    const int sceneTop = r.top() + (idle ? 30 : 50);
    // The computer: a screen on a stand.
    const QRectF screen(r.left() + 90, sceneTop, 180, 120);
    roundRect(p, screen, 8, colour::navy);
    roundRect(p, screen.adjusted(8, 8, -8, -8), 3, colour::accentSoft);
    productMark(p, QRectF(screen.center().x() - 20, screen.center().y() - 20, 40, 40));
    roundRect(p, QRectF(screen.center().x() - 12, screen.bottom(), 24, 22), 0, colour::navyLight);
    roundRect(p, QRectF(screen.center().x() - 50, screen.bottom() + 22, 100, 8), 4, colour::navy);
    // The device.
    const QRectF device(r.left() + 430, sceneTop + 5, 70, 130);
    phone(p, device, colour::navy, colour::accentSoft);

    // The cable from the device's foot to the computer's side.
    QPainterPath cable;
    const QPointF from(device.center().x(), device.bottom());
    const QPointF to(screen.right(), screen.center().y() + 30);
    cable.moveTo(from);
    cable.cubicTo(from + QPointF(0, 50), to + QPointF(120, 60), to);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(idle ? colour::disabled : colour::line.darker(115), 4, idle ? Qt::DashLine : Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(cable);
    if (!idle) {
        // Data running from the device to the computer.
        p.setPen(Qt::NoPen);
        for (int k = 0; k < 4; ++k) {
            const qreal t = std::fmod(frame / 16.0 + k / 4.0, 1.0);
            QColor c = colour::accent;
            c.setAlphaF(0.35 + 0.65 * std::sin(M_PI * t));
            p.setBrush(c);
            p.drawEllipse(cable.pointAtPercent(t), 5, 5);
        }
    }
    p.restore();

    if (idle) {
        text(p, QRect(r.left(), r.bottom() - 70, r.width(), 26),
             QStringLiteral("Connect your iPhone or iPad with its USB cable"), 18, true, colour::ink);
        text(p, QRect(r.left(), r.bottom() - 42, r.width(), 22),
             QStringLiteral("or pick a backup from the list above."), 15, false, colour::muted);
    }
}

}  // namespace pictures

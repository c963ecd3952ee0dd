/*
 * Draws a clock face with QPainter instead of loading an image. ClockIcon renders the face afresh
 * for each listed size rather than scaling one bitmap, and all sizes share one set of coordinates.
 */
#include "platform/clock_icon.h"

#include <QPainter>
#include <QPixmap>
#include <QtMath>

namespace platform {

namespace {

QPixmap ClockFace(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Everything below is in units of a 64 by 64 grid, pen widths included: at size 16 the 5-unit
    // rim comes out 1.25 pixels wide.
    painter.scale(size / 64.0, size / 64.0);

    painter.setPen(QPen(QColor(176, 24, 24), 5));
    painter.setBrush(QColor(255, 250, 240));
    painter.drawEllipse(QPointF(32, 32), 28, 28);

    painter.setPen(QPen(QColor(60, 60, 60), 3, Qt::SolidLine, Qt::RoundCap));
    for (int hour = 0; hour < 12; hour += 3) {
        // Clockwise from the top, as y grows downwards: hour 3 gives 90 degrees, a mark from (52,
        // 32) to (56, 32).
        const qreal angle = qDegreesToRadians(hour * 30.0);
        painter.drawLine(QPointF(32 + 20 * qSin(angle), 32 - 20 * qCos(angle)),
                         QPointF(32 + 24 * qSin(angle), 32 - 24 * qCos(angle)));
    }
    painter.setPen(QPen(QColor(30, 30, 30), 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(32, 32), QPointF(32, 15));
    painter.setPen(QPen(QColor(30, 30, 30), 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(32, 32), QPointF(45, 38));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(176, 24, 24));
    painter.drawEllipse(QPointF(32, 32), 3.5, 3.5);
    return pixmap;
}

} // namespace

QIcon ClockIcon() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(ClockFace(size));
    return icon;
}

} // namespace platform

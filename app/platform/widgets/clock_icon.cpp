// SPDX-License-Identifier: MIT
#include "platform/widgets/clock_icon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QtMath>

namespace platform {

namespace {

// Draws the clock face into a square; the design is laid out on a 64-unit grid.
void DrawClock(QPainter &painter, const QRect &square) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(square.topLeft());
    painter.scale(square.width() / 64.0, square.height() / 64.0);

    painter.setPen(QPen(QColor(176, 24, 24), 5));
    painter.setBrush(QColor(255, 250, 240));
    painter.drawEllipse(QPointF(32, 32), 28, 28);

    painter.setPen(QPen(QColor(60, 60, 60), 3, Qt::SolidLine, Qt::RoundCap));
    for (int hour = 0; hour < 12; hour += 3) {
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
    painter.restore();
}

// Draws the clock at whatever size is asked for, when it is first asked for. Each window takes
// its icon at every size twice while it is made (some 2 million instructions a time): the
// pixmaps drawn are kept, 35 KB up to 64 px.
class ClockIconEngine final : public QIconEngine {
public:
    explicit ClockIconEngine(int largestSide)
        : largestSide_(largestSide) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override {
        const int side = qMin(rect.width(), rect.height());
        QRect square(0, 0, side, side);
        square.moveCenter(rect.center());
        DrawClock(*painter, square);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        for (const QPixmap &drawn : std::as_const(drawn_))
            if (drawn.size() == size)
                return drawn;
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, pixmap.rect(), mode, state);
        painter.end();
        drawn_.append(pixmap);
        return pixmap;
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (int side : {16, 22, 24, 32, 48, 64, 128, 256})
            if (side <= largestSide_)
                sizes.append(QSize(side, side));
        return sizes;
    }

    QIconEngine *clone() const override { return new ClockIconEngine(largestSide_); }

private:
    const int largestSide_;
    QList<QPixmap> drawn_;
};

} // namespace

QIcon ClockIcon(int largestSide) {
    return QIcon(new ClockIconEngine(largestSide));
}

} // namespace platform

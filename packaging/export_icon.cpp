// SPDX-License-Identifier: MIT
// Build-time helper for the hicolor icon theme.
//
//   export_icon OUTDIR SIZE...    writes OUTDIR/SIZExSIZE/apps/quorlin.png for each size, drawn
//                                 by the same code as the program's window and tray icon
//   export_icon --check PNG SIZE  exits non-zero unless PNG decodes as a PNG of SIZE x SIZE
//                                 with a visible clock face and transparent corners

#include "platform/widgets/clock_icon.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QStringList>

#include <cstdio>
#include <cstring>

namespace {

int Fail(const QString &message) {
    std::fprintf(stderr, "export_icon: %s\n", qUtf8Printable(message));
    return 1;
}

bool ParseSize(const QString &text, int &size) {
    bool ok = false;
    size = text.toInt(&ok);
    return ok && size > 0 && size <= 1024;
}

int Export(const QString &outDir, const QStringList &sizes) {
    const QIcon icon = platform::ClockIcon();
    const QList<QSize> available = icon.availableSizes();
    for (const QString &text : sizes) {
        int size = 0;
        if (!ParseSize(text, size))
            return Fail(QStringLiteral("not an icon size: %1").arg(text));
        // A theme icon scaled from another size looks blurred: only drawn sizes are exported.
        if (!available.contains(QSize(size, size)))
            return Fail(QStringLiteral("the icon has no %1 px pixmap").arg(size));
        const QPixmap pixmap = icon.pixmap(QSize(size, size));
        if (pixmap.size() != QSize(size, size))
            return Fail(QStringLiteral("the %1 px pixmap came out %2 x %3")
                            .arg(size)
                            .arg(pixmap.width())
                            .arg(pixmap.height()));
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(outDir).arg(size);
        if (!QDir().mkpath(dir))
            return Fail(QStringLiteral("cannot create %1").arg(dir));
        const QString file = dir + QStringLiteral("/quorlin.png");
        if (!pixmap.save(file, "PNG"))
            return Fail(QStringLiteral("cannot write %1").arg(file));
    }
    return 0;
}

int Check(const QString &file, const QString &sizeText) {
    int size = 0;
    if (!ParseSize(sizeText, size))
        return Fail(QStringLiteral("not an icon size: %1").arg(sizeText));
    QImageReader reader(file, "png");
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull())
        return Fail(QStringLiteral("%1: %2").arg(file, reader.errorString()));
    if (reader.format() != "png")
        return Fail(QStringLiteral("%1: not a PNG file").arg(file));
    if (image.size() != QSize(size, size))
        return Fail(QStringLiteral("%1: %2 x %3, expected %4 x %4")
                        .arg(file)
                        .arg(image.width())
                        .arg(image.height())
                        .arg(size));
    // The face is round: its corners must let the panel show through, its middle must not.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int last = size - 1;
    for (const QPoint corner : {QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last)})
        if (qAlpha(argb.pixel(corner)) != 0)
            return Fail(QStringLiteral("%1: corner (%2, %3) is not transparent")
                            .arg(file)
                            .arg(corner.x())
                            .arg(corner.y()));
    if (qAlpha(argb.pixel(size / 2, size / 2)) != 255)
        return Fail(QStringLiteral("%1: the middle of the face is not opaque").arg(file));
    return 0;
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc == 4 && std::strcmp(argv[1], "--check") == 0) {
        const QCoreApplication application(argc, argv);
        return Check(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    if (argc >= 3 && argv[1][0] != '-') {
        // Pixmaps need a QGuiApplication but never a display: this runs in builds without one.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        const QGuiApplication application(argc, argv);
        const QStringList args = QCoreApplication::arguments();
        return Export(args.at(1), args.mid(2));
    }
    std::fprintf(stderr, "usage: export_icon OUTDIR SIZE...\n"
                         "       export_icon --check PNG SIZE\n");
    return 2;
}

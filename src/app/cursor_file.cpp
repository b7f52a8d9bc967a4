#include "app/cursor_file.h"

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QtEndian>

namespace app {

namespace {

// In a cursor file (type 2) the first directory entry holds the hot spot where an icon holds its
// planes and bit count.
std::optional<QPoint> HotSpot(const QByteArray& file) {
    constexpr int kTypeOffset = 2;
    constexpr int kHotSpotOffset = 6 + 4;
    if (file.size() < kHotSpotOffset + 4 || qFromLittleEndian<quint16>(file.constData() + kTypeOffset) != 2) {
        return std::nullopt;
    }
    return QPoint(qFromLittleEndian<quint16>(file.constData() + kHotSpotOffset),
                  qFromLittleEndian<quint16>(file.constData() + kHotSpotOffset + 2));
}

}  // namespace

std::optional<QCursor> LoadCursorFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    QImage picture = QImage::fromData(bytes);
    if (picture.isNull()) {
        return std::nullopt;
    }
    std::optional<QPoint> hotSpot = HotSpot(bytes);
    QPixmap pixmap = QPixmap::fromImage(picture);
    return hotSpot ? QCursor(pixmap, hotSpot->x(), hotSpot->y()) : QCursor(pixmap);
}

}  // namespace app

#pragma once
// Measures of a picture on a form, to tell one that reads from a pale
// outline or an empty square.
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRect>

#include <algorithm>

// The larger side, in device-independent pixels, of the box around a
// picture's pixels that are not wholly transparent.
inline int ContentSpan(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                box |= QRect(x, y, 1, 1);
    return static_cast<int>(std::max(box.width(), box.height()) / pixmap.devicePixelRatio());
}

// The share of a picture's area that shows something: opaque pixels that are
// neither pale nor grey. A pale outline of a page with a small mark on it
// has little.
inline double InkShare(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() >= 128 && (c.lightnessF() < 0.75 || c.hslSaturationF() > 0.35))
                ++ink;
        }
    return image.isNull() ? 0 : static_cast<double>(ink) / (image.width() * image.height());
}

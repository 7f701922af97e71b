/*
 * Finds the box left after near-white margins are taken off. Rows go first, from the top and then
 * the bottom; columns are then judged only within the rows that remain. A null image gives an
 * empty box.
 */
#include "image/WhiteBorderTrim.h"

namespace tessavo::image {

QRect WhiteBorderTrim::contentBox(const QImage& source, int threshold) {
    if (source.isNull())
        return {};
    // One QRgb per pixel, which the cast in dark() relies on.
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    auto dark = [&](int x, int y) {
        const QRgb c = reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
        return qRed(c) < threshold || qGreen(c) < threshold || qBlue(c) < threshold;
    };
    auto rowIsWhite = [&](int y) {
        int count = 0;
        for (int x = 0; x < w; ++x)
            count += dark(x, y);
        // A row 1000 pixels wide may hold 5 dark ones; one under 200 wide may hold none.
        return count * 200 <= w;
    };
    auto columnIsWhite = [&](int x, int top, int bottom) {
        int count = 0;
        for (int y = top; y <= bottom; ++y)
            count += dark(x, y);
        return count * 200 <= bottom - top + 1;
    };
    int top = 0, bottom = h - 1;
    while (top <= bottom && rowIsWhite(top))
        ++top;
    // No row has content, so nothing is trimmed.
    if (top > bottom)
        return image.rect();
    while (bottom > top && rowIsWhite(bottom))
        --bottom;
    int left = 0, right = w - 1;
    // Stopping at right keeps at least one column.
    while (left < right && columnIsWhite(left, top, bottom))
        ++left;
    while (right > left && columnIsWhite(right, top, bottom))
        --right;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace tessavo::image

#include "ui/SvgIconEngine.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <memory>

namespace tessavo {

namespace {

// Material's disabled content is the enabled colour at 38 % opacity.
constexpr double disabledOpacity = 0.38;

// One parsed renderer per source for the life of the process: icons are drawn often and parsing the same
// few files again each time would be wasted work. Used on the UI thread only.
QSvgRenderer* rendererFor(const QString& source) {
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    auto it = renderers.find(source);
    if (it == renderers.end())
        it = renderers.insert(source, std::make_shared<QSvgRenderer>(source));
    return it->get();
}

} // namespace

SvgIconEngine::SvgIconEngine(QString source, QColor color)
    : _source(std::move(source))
    , _color(std::move(color)) {}

QColor SvgIconEngine::colorFor(QIcon::Mode mode) const {
    const QPalette palette = QGuiApplication::palette();
    if (!_color.isValid())
        return palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active,
                             QPalette::WindowText);
    QColor color = _color;
    if (mode == QIcon::Disabled)
        color.setAlphaF(color.alphaF() * disabledOpacity);
    return color;
}

QImage SvgIconEngine::_render(const QSize& pixelSize, QIcon::Mode mode) const {
    QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer* renderer = rendererFor(_source);
    if (!renderer->isValid() || pixelSize.isEmpty())
        return image;

    // The source keeps its proportions inside the box, centred.
    QSizeF drawn = renderer->defaultSize();
    drawn.scale(pixelSize, Qt::KeepAspectRatio);
    const QRectF target((pixelSize.width() - drawn.width()) / 2, (pixelSize.height() - drawn.height()) / 2,
                        drawn.width(), drawn.height());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer->render(&painter, target);
    // Keep the shape's coverage, replace its colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colorFor(mode));
    return image;
}

void SvgIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) {
    // Through the pixmap cache: list rows and buttons draw the same icons on every repaint.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QSize pixelSize = (QSizeF(rect.size()) * ratio).toSize();
    painter->drawPixmap(rect, scaledPixmap(pixelSize, mode, state, ratio));
}

QSize SvgIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State) {
    return size;
}

QPixmap SvgIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    return scaledPixmap(size, mode, state, 1.0);
}

// `size` is in device pixels already: QIcon multiplies the logical size by `scale` before asking.
QPixmap SvgIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) {
    const QColor color = colorFor(mode);
    const QString key = QStringLiteral("tessavo-icon:%1:%2x%3:%4")
                            .arg(_source)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(color.name(QColor::HexArgb));
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = QPixmap::fromImage(_render(size, mode));
        QPixmapCache::insert(key, pixmap);
    }
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

QIconEngine* SvgIconEngine::clone() const {
    return new SvgIconEngine(_source, _color);
}

QString SvgIconEngine::key() const {
    return QStringLiteral("tessavo-svg");
}

bool SvgIconEngine::isNull() {
    return !rendererFor(_source)->isValid();
}

} // namespace tessavo

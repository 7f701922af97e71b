#pragma once

#include <QColor>
#include <QIconEngine>
#include <QString>

namespace tessavo {

// Draws one SVG source in a single colour at whatever pixel size the target asks for, so that an icon is
// as sharp on a scaled display as on a plain one. The source's own fill is ignored: only its shape counts.
class SvgIconEngine : public QIconEngine {
public:
    // An invalid `color` follows the application palette's text colour.
    SvgIconEngine(QString source, QColor color);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QIconEngine* clone() const override;
    QString key() const override;
    bool isNull() override;

    // The colour the icon is drawn in for `mode`.
    QColor colorFor(QIcon::Mode mode) const;

private:
    // The icon at `pixelSize` device pixels, with no device pixel ratio set.
    QImage _render(const QSize& pixelSize, QIcon::Mode mode) const;

    QString _source;
    QColor _color;
};

} // namespace tessavo

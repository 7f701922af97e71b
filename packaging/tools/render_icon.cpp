// Renders the application's SVG icon as a square PNG for the icon theme's fixed sizes, at build time:
// desktops that do not draw SVG icons (and some menus that do) pick these.
// Usage: tessavo-render-icon SOURCE.svg SIZE OUTPUT.png

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: tessavo-render-icon SOURCE.svg SIZE OUTPUT.png\n", stderr);
        return 2;
    }
    // QSvgRenderer needs a GUI application but no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    bool ok = false;
    const int size = QByteArray(argv[2]).toInt(&ok);
    if (!renderer.isValid() || !ok || size < 1) {
        std::fprintf(stderr, "tessavo-render-icon: cannot render '%s' at '%s'\n", argv[1], argv[2]);
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, size, size));
    }
    if (!image.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "tessavo-render-icon: cannot write '%s'\n", argv[3]);
        return 1;
    }
    return 0;
}

#include "MyApp.h"
#include "ui/ColorScheme.h"
#include "ui/Fonts.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTest>

using namespace tessavo;

class TestAppLook : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void chineseTextHasAFontThatDrawsIt();
    void paletteAccentsAreTonesOfTheSeed();
};

void TestAppLook::initTestCase() {
    MyApp::applyLook(*qApp);
}

void TestAppLook::chineseTextHasAFontThatDrawsIt() {
    const QFont font = QApplication::font();
    QCOMPARE(font.families(), uiFontFamilies());
    const QFontMetrics metrics(font);
    for (const QChar c : QStringLiteral("设置关于功能介绍开启预览模式（不打印）确定"))
        QVERIFY2(metrics.inFont(c), qPrintable(QString(c)));
    // Body text at 14 pixels on a 96 dpi screen.
    QCOMPARE(font.pointSizeF(), 10.5);
}

void TestAppLook::paletteAccentsAreTonesOfTheSeed() {
    const QPalette palette = QApplication::palette();
    const QColor seed = MyApp::seedColor();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::Link}) {
        const QColor accent = palette.color(role);
        QVERIFY(qAbs(accent.hslHue() - seed.hslHue()) <= 2);
        QVERIFY(accent.lightness() < 110); // dark enough for white text on it and for text on white
    }
    // The widgets that draw themselves take the same accent from the palette.
    QCOMPARE(ColorScheme::forPalette(palette).primary, palette.color(QPalette::Highlight));
    QVERIFY(palette.color(QPalette::Window).lightness() > 245);
}

QTEST_MAIN(TestAppLook)
#include "tst_app_look.moc"

/*
 * Measures and rasterizes the first page of generated PDFs and checks sizes, pixels and error
 * texts. Each test writes its document into a temporary directory, passes the path to the
 * processing service, which is built on a worker pool, and blocks until the result or exception
 * arrives. Bad files go through measuring and then rendering, because a page can be measurable and
 * still too large to render. That test also compares the number of open files before and after, so
 * a document left open by a failed step shows up.
 */
#include "imposition/PdfProcessingService.h"
#include "protocol/AppError.h"
#include "protocol/MessageError.h"
#include "protocol/PdfError.h"
#include "support/TestPdf.h"
#include "workers/PdfWorkerPool.h"

#include "async/BlockingWait.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace tessavo;
using namespace tessavo::testing;

// Lets QVariant carry the page list, which a test data column requires. It must stand outside any
// namespace and before the column is used.
Q_DECLARE_METATYPE(QList<tessavo::testing::TestPage>)

class TestRasterizer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(_dir.isValid()); }
    void measuresFirstPage_data();
    void measuresFirstPage();
    void rendersAtTwicePointSize_data();
    void rendersAtTwicePointSize();
    void keepsTransparencyAndDrawsAnnotations();
    void badInputFailsClearly_data();
    void badInputFailsClearly();

private:
    // Rows of one test reuse the same file name, so they count on writeFile() replacing the
    // content left by the row before.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = _dir.filePath(name);
        writeFile(path, bytes);
        return path;
    }

    QTemporaryDir _dir;
    // The pool must be declared before the service: members are constructed in this order, and the
    // service's initializer uses the pool. Destruction runs in reverse, so the service goes first.
    PdfWorkerPool _pool;
    PdfProcessingService _service{_pool};
};

void TestRasterizer::measuresFirstPage_data() {
    QTest::addColumn<QList<TestPage>>("pages");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<qint64>("pageCount");

    // Rows with several pages give them different sizes, so measuring the wrong page cannot pass.
    // The 14400-point page must be measured normally here, although rendering it is refused in a
    // later test.
    QTest::addRow("single page") << QList<TestPage>{{300, 400}} << 300.0 << 400.0 << qint64(1);
    QTest::addRow("three pages: size of page 1")
        << QList<TestPage>{{680.3, 396.85}, {100, 100}, {200, 200}} << 680.3 << 396.85 << qint64(3);
    QTest::addRow("huge page") << QList<TestPage>{{14400, 14400}} << 14400.0 << 14400.0 << qint64(1);
}

void TestRasterizer::measuresFirstPage() {
    QFETCH(QList<TestPage>, pages);
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(qint64, pageCount);

    const QString path = file(QStringLiteral("measure.pdf"), makePdf(pages));
    const PdfPageSizeInfo info = blockingWait(_service.analyzePdf(QueuedFile(path)));
    // The tolerance of a thousandth of a point allows for number conversion, but not for rounding
    // to whole points: 396.85 reported as 397 would fail.
    QVERIFY(qAbs(info.width() - width) < 1e-3);
    QVERIFY(qAbs(info.height() - height) < 1e-3);
    QCOMPARE(info.pageCount(), pageCount);
}

void TestRasterizer::rendersAtTwicePointSize_data() {
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<QSize>("pixels");

    QTest::addRow("300 x 400") << 300.0 << 400.0 << QSize(600, 800);
    // Fractions are dropped, never rounded up.
    QTest::addRow("A5 portrait") << 420.9449 << 595.2756 << QSize(841, 1190);
    // Doubling gives 1190.55 x 1683.78, which is cut to 1190 x 1683. Rounding would give 1191 x
    // 1684.
    QTest::addRow("A4") << 595.275590551181 << 841.8897637795275 << QSize(1190, 1683);
}

void TestRasterizer::rendersAtTwicePointSize() {
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(QSize, pixels);

    const QString path = file(QStringLiteral("size.pdf"), makePdf({{width, height}}));
    const QImage image = blockingWait(_service._rasterizePage(QueuedFile(path)));
    QCOMPARE(image.size(), pixels);
}

void TestRasterizer::keepsTransparencyAndDrawsAnnotations() {
    // The third value of the page adds the stamp annotation. At two pixels a point, the centre of
    // the page, (150, 200), is pixel (300, 400), where the stamp is checked.
    const QString path = file(QStringLiteral("stamp.pdf"), makePdf({{300, 400, true}}));
    const QImage image = blockingWait(_service._rasterizePage(QueuedFile(path)));
    QCOMPARE(image.size(), QSize(600, 800));
    // The red square of the page content, top-left.
    QCOMPARE(image.pixel(10, 10), qRgba(255, 0, 0, 255));
    // Unpainted paper stays transparent.
    QCOMPARE(qAlpha(image.pixel(590, 10)), 0);
    // The stamp annotation at the centre is drawn.
    QCOMPARE(image.pixel(300, 400), qRgba(0, 255, 0, 255));
}

// `cause` is a fragment that must occur in the error text. `failsToMeasure` tells whether
// measuring already fails or only rendering does.
void TestRasterizer::badInputFailsClearly_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("failsToMeasure");
    QTest::addColumn<QString>("cause");

    const QByteArray good = makePdf({{300, 400}});
    QTest::addRow("encrypted") << makePdf({{300, 400}}, Protection::UserPassword) << true
                               << "password-protected";
    QTest::addRow("damaged") << QByteArray(
                                    "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 9 0 R >>\nendobj\ngarbage")
                             << true << "damaged";
    // The first 30 bytes keep the header but cut the file off long before its end, unlike the
    // damaged row, whose catalog points to an object that does not exist.
    QTest::addRow("truncated") << good.left(30) << true << "damaged";
    QTest::addRow("zero pages") << makePdf({}) << true << "no pages";
    QTest::addRow("zero size") << QByteArray() << true << "damaged";
    QTest::addRow("not a PDF") << QByteArray("Invoice 42\nTotal: 10 EUR\n") << true << "not a PDF";
    // Measured fine; refused before rendering instead of exhausting memory (28800 x 28800 pixels).
    QTest::addRow("huge page") << makePdf({{14400, 14400}}) << false << "too large";
}

void TestRasterizer::badInputFailsClearly() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, failsToMeasure);
    QFETCH(QString, cause);

    const QString path = file(QStringLiteral("bad.pdf"), bytes);
    const QueuedFile queued(path);
    // Symbolic links in the temporary path are resolved before counting. Comparing with this
    // count, rather than with zero, ignores files that were already open.
    const int openBefore = openFileCount(QFileInfo(_dir.path()).canonicalFilePath());

    // Runs one step and requires an AppError that names both the file and the cause; an exception
    // of another type escapes and fails the test. The check macros return from the lambda only, so
    // after a failed check the test is marked as failed but still runs on.
    const auto expectError = [&](auto&& step) {
        try {
            step();
        } catch (const AppError& e) {
            QVERIFY2(e.text().contains(path), qPrintable(e.text()));
            QVERIFY2(e.text().contains(cause), qPrintable(e.text()));
            return;
        }
        QFAIL("no error");
    };
    if (failsToMeasure) {
        expectError([&] { blockingWait(_service.analyzePdf(queued)); });
    } else {
        QCOMPARE(blockingWait(_service.analyzePdf(queued)).pageCount(), 1);
    }
    // Rendering must report the same cause by itself, whether or not measuring has already refused
    // the file.
    expectError([&] { blockingWait(_service._rasterizePage(queued)); });
    // Every path closes the document it opened.
    QCOMPARE(openFileCount(QFileInfo(_dir.path()).canonicalFilePath()), openBefore);
}

int main(int argc, char** argv) {
    // The application object is created before the test and its worker pool, and therefore also
    // outlives them.
    QGuiApplication app(argc, argv);
    TestRasterizer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_rasterizer.moc"

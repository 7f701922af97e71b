/*
 * Checks how one page of a PDF is extracted as a vector page: its size and orientation, the errors
 * for input that cannot be used, the annotations and streams it carries, and the invoice code read
 * during extraction. The helpers at the top edit generated PDFs through qpdf to build special
 * cases. The tests then call VectorPageReader::extract and read the result back with readBatch,
 * qpdf or PDFium. A PdfProcessingService on the same files gives the raster measurements and the
 * fallback render to compare with.
 */
#include "EmbeddedQrReader.h"
#include "VectorPageReader.h"
#include "async/BlockingWait.h"
#include "imposition/PdfProcessingService.h"
#include "protocol/NativePath.h"
#include "protocol/PdfError.h"
#include "protocol/RenderSize.h"
#include "protocol/VectorPage.h"
#include "support/BatchReader.h"
#include "support/HostilePdf.h"
#include "support/QrPicturePdf.h"
#include "support/TestPdf.h"
#include "workers/PdfWorkerPool.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPdfDocument>
#include <QTemporaryDir>
#include <QTest>

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <filesystem>
#include <fstream>
#include <set>

using namespace tessavo;
using namespace tessavo::testing;

// Registers the type with Qt's meta-type system, so that it can be a column of test data.
Q_DECLARE_METATYPE(tessavo::testing::TestPage)
Q_DECLARE_METATYPE(tessavo::testing::QrPicture)

namespace {

// Annotations of every kind of visibility over `page`: a stamp that prints (the makePdf one, green), one
// that does not print (blue, bottom-left) and a hidden one that would print (blue, bottom-right).
QByteArray withScreenOnlyAnnotations(const QByteArray& bytes) {
    // `bytes` is read in place, not copied, and has to stay alive until the new file is written.
    QPDF pdf;
    pdf.processMemoryFile("stamped", bytes.constData(), size_t(bytes.size()));
    QPDFObjectHandle page = QPDFPageDocumentHelper(pdf).getAllPages().at(0).getObjectHandle();
    // A handle to the page's own array: what is appended below lands in the page. The input
    // therefore has to be a page that already has annotations, such as makePdf's stamped one.
    QPDFObjectHandle annots = page.getKey("/Annots");
    // Adds a blue square of 40 points whose lower left corner is at (x, 20). `flags` goes into /F
    // unchanged and is the one thing besides the place that differs between the two calls.
    const auto add = [&](double x, int flags) {
        QPDFObjectHandle appearance = QPDFObjectHandle::newStream(&pdf, "0 0 1 rg 0 0 40 40 re f\n");
        appearance.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        appearance.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
        appearance.getDict().replaceKey(
            "/BBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, 40, 40)));
        QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
        // /N is the normal appearance, the one a viewer draws and a flattening step turns into
        // page content.
        ap.replaceKey("/N", appearance);
        QPDFObjectHandle annot = QPDFObjectHandle::newDictionary();
        annot.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
        annot.replaceKey("/Subtype", QPDFObjectHandle::newName("/Stamp"));
        annot.replaceKey("/Rect", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(x, 20, x + 40, 60)));
        annot.replaceKey("/F", QPDFObjectHandle::newInteger(flags));
        annot.replaceKey("/AP", ap);
        annots.appendItem(pdf.makeIndirectObject(annot));
    };
    add(20, 0);      // no Print flag
    add(240, 4 | 2); // Print, but Hidden
    // The order counts: the output has to be set to memory before write(), and the buffer exists
    // after it.
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    const auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

// Walks the object graph depth first through dictionaries and arrays, adding each stream it meets
// to `streams`. A multiset keeps duplicates, so a stream that was copied twice shows up as a
// difference.
void collectStreams(QPDFObjectHandle object, std::set<QPDFObjGen>& seen,
                    std::multiset<std::string>& streams) {
    // Indirect objects are visited once. This ends reference cycles and counts a stream once when
    // several resources share it; direct objects have no number and are walked wherever they
    // occur.
    if (object.isIndirect() && !seen.insert(object.getObjGen()).second)
        return;
    if (object.isStream()) {
        const std::shared_ptr<Buffer> raw = object.getRawStreamData();
        // Raw data is the stream as stored, before any filter is undone, so a recompressed copy
        // would not compare equal.
        streams.insert(std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize()));
        // Carries on with the stream's dictionary, which leads to further streams such as an
        // image's /SMask.
        object = object.getDict();
    }
    if (object.isDictionary())
        for (auto& [key, value] : object.ditems())
            collectStreams(value, seen, streams);
    if (object.isArray())
        for (QPDFObjectHandle& item : object.aitems())
            collectStreams(item, seen, streams);
}

// The raw bytes of every stream that the page of a one-page PDF draws with (fonts, images, masks),
// found through its resources; the resources of a vector page are those of its form.
std::multiset<std::string> resourceStreams(const QByteArray& bytes) {
    QPDF pdf;
    pdf.processMemoryFile("pdf", bytes.constData(), size_t(bytes.size()));
    QPDFObjectHandle resources =
        QPDFPageDocumentHelper(pdf).getAllPages().at(0).getObjectHandle().getKey("/Resources");
    // A source page has no form of this name and keeps its own resources. In a vector page they
    // hang one level deeper, in the form, so both kinds of file yield comparable sets.
    QPDFObjectHandle form = resources.getKey("/XObject").getKey(VectorPage::formName);
    if (form.isFormXObject())
        resources = form.getDict().getKey("/Resources");
    // The strings are copies, so the result outlives the document it was read from.
    std::set<QPDFObjGen> seen;
    std::multiset<std::string> streams;
    collectStreams(resources, seen, streams);
    return streams;
}

// `bytes` with its first page turned by /Rotate `degrees`.
QByteArray rotated(const QByteArray& bytes, int degrees) {
    // Sets the angle rather than adding to it: a /Rotate the page already has is replaced.
    QPDF pdf;
    pdf.processMemoryFile("turned", bytes.constData(), size_t(bytes.size()));
    QPDFPageDocumentHelper(pdf).getAllPages().at(0).getObjectHandle().replaceKey(
        "/Rotate", QPDFObjectHandle::newInteger(degrees));
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    const auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

// `bytes` with its first page's content moved into a form that the page draws, the form's own /Matrix
// moving it `right` points to the right.
QByteArray inForm(const QByteArray& bytes, double right) {
    // Works in a fixed order: save the decoded content, make the form from the page, fill the form
    // with the saved content, and then point the page at the form.
    QPDF pdf;
    pdf.processMemoryFile("wrapped", bytes.constData(), size_t(bytes.size()));
    QPDFPageObjectHelper page = QPDFPageDocumentHelper(pdf).getAllPages().at(0);
    // The page's content as it is now: the form would otherwise take the content that replaces it.
    Pl_Buffer content("page content");
    page.pipeContents(&content);
    content.finish();
    // The argument false leaves the page's /Rotate and /UserUnit out of the form's matrix; they
    // stay in the page dictionary and act there.
    QPDFObjectHandle form = page.getFormXObjectForPage(false);
    const std::shared_ptr<Buffer> bytesOfContent = content.getBufferSharedPointer();
    // The saved content is already decoded, so the null filter and null parameters remove any
    // /Filter entry that would have a reader decode it again.
    form.replaceStreamData(
        std::string(reinterpret_cast<const char*>(bytesOfContent->getBuffer()), bytesOfContent->getSize()),
        QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    // The matrix [1 0 0 1 right 0] is a plain shift: with `right` at 400, something drawn at x =
    // 22 appears at x = 422.
    form.getDict().replaceKey("/Matrix",
                              QPDFObjectHandle::newArray(QPDFObjectHandle::Matrix(1, 0, 0, 1, right, 0)));
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Page", form);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    // The old resources now belong to the form. The page itself needs just the name /Page, which
    // its new content draws.
    page.getObjectHandle().replaceKey("/Resources", resources);
    page.getObjectHandle().replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, "q /Page Do Q\n"));
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    const auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

} // namespace

// Extraction is tested on files written to one temporary folder, apart from the code reading test,
// which passes the bytes directly.
class TestVectorPage : public QObject {
    Q_OBJECT

private slots:
    // When this check fails, Qt Test runs none of the tests, so they can rely on the folder.
    void initTestCase() { QVERIFY(_dir.isValid()); }
    void recordsVisibleGeometry_data();
    void recordsVisibleGeometry();
    void refusesWhatQpdfCannotRead_data();
    void refusesWhatQpdfCannotRead();
    void opensNameThatIsNotUtf8();
    void flattensAnnotationsThatPrint();
    void copiesStreamsAsTheyAre();
    void readsTheCodeOffItsPicture_data();
    void readsTheCodeOffItsPicture();

private:
    // Rows of one test reuse the same name, so a path is good until the next call with that name.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = _dir.filePath(name);
        writeFile(path, bytes);
        return path;
    }

    QTemporaryDir _dir;
    // The raster road the vector pages are compared with.
    PdfWorkerPool _pool;
    // Declared after the pool it is built on, so it is constructed after it and destroyed before
    // it.
    PdfProcessingService _engine{_pool};
};

// A matrix [a b c d e f] takes (x, y) to (a x + c y + e, b x + d y + f). The expected values are
// the six numbers that bring the visible area's lower left corner, as shown, to (0, 0).
void TestVectorPage::recordsVisibleGeometry_data() {
    QTest::addColumn<TestPage>("page");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QList<double>>("bbox");   // the form's: the visible area in page space
    QTest::addColumn<QList<double>>("matrix"); // the form's: that area onto [0 0 width height]

    QTest::addRow("plain") << TestPage{300, 400} << QSizeF(300, 400) << QList<double>{0, 0, 300, 400}
                           << QList<double>{1, 0, 0, 1, 0, 0};
    // The box is given as x, y, width and height, while the form's has two corners: 10 + 200 = 210
    // and 20 + 300 = 320. The matrix then moves (10, 20) to the origin.
    QTest::addRow("CropBox") << TestPage{300, 400, false, 0, QRectF(10, 20, 200, 300)} << QSizeF(200, 300)
                             << QList<double>{10, 20, 210, 320} << QList<double>{1, 0, 0, 1, -10, -20};
    // The crop spans -10 to 210 and -20 to 320. The part below zero is off the page, which leaves
    // 210 x 320 starting at the origin.
    QTest::addRow("CropBox beyond the MediaBox is clipped to it")
        << TestPage{300, 400, false, 0, QRectF(-10, -20, 220, 340)} << QSizeF(210, 320)
        << QList<double>{0, 0, 210, 320} << QList<double>{1, 0, 0, 1, 0, 0};
    // A clockwise quarter turn maps (x, y) to (y, 300 - x): the bottom left corner (0, 0) goes to
    // (0, 300), the top left of the 400 x 300 result.
    QTest::addRow("Rotate 90") << TestPage{300, 400, false, 90} << QSizeF(400, 300)
                               << QList<double>{0, 0, 300, 400} << QList<double>{0, -1, 1, 0, 0, 300};
    QTest::addRow("Rotate 180") << TestPage{300, 400, false, 180} << QSizeF(300, 400)
                                << QList<double>{0, 0, 300, 400} << QList<double>{-1, 0, 0, -1, 300, 400};
    // Here (x, y) maps to (400 - y, x), so the top left corner (0, 400) ends at the bottom left,
    // (0, 0).
    QTest::addRow("Rotate 270") << TestPage{300, 400, false, 270} << QSizeF(400, 300)
                                << QList<double>{0, 0, 300, 400} << QList<double>{0, 1, -1, 0, 400, 0};
    QTest::addRow("Rotate -90 is 270") << TestPage{300, 400, false, -90} << QSizeF(400, 300)
                                       << QList<double>{0, 0, 300, 400} << QList<double>{0, 1, -1, 0, 400, 0};
    QTest::addRow("UserUnit 2") << TestPage{300, 400, false, 0, {}, 2} << QSizeF(600, 800)
                                << QList<double>{0, 0, 300, 400} << QList<double>{2, 0, 0, 2, 0, 0};
    // All three effects at once: x becomes 1.5 y - 30 and y becomes 315 - 1.5 x. The crop's y
    // range of 20 to 320 gives 0 to 450, and its x range of 10 to 210 gives 300 down to 0.
    QTest::addRow("CropBox, Rotate 90 and UserUnit 1.5")
        << TestPage{300, 400, false, 90, QRectF(10, 20, 200, 300), 1.5} << QSizeF(450, 300)
        << QList<double>{10, 20, 210, 320} << QList<double>{0, -1.5, 1.5, 0, -30, 315};
}

// Checks the size three ways: as the vector page states it, as its PDF reads back, and as the
// raster road measures the source.
void TestVectorPage::recordsVisibleGeometry() {
    QFETCH(TestPage, page);
    QFETCH(QSizeF, size);
    QFETCH(QList<double>, bbox);
    QFETCH(QList<double>, matrix);

    const QString path = file(QStringLiteral("geometry.pdf"), makePdf({page}));
    const VectorPage vector = VectorPageReader::extract(NativePath::fromQString(path), 0);
    QCOMPARE(vector.size(), size);

    // One page of that size that draws one form, nothing else.
    const ReadBatch read = readBatch(vector.pdf());
    QCOMPARE(read.pages.size(), 1);
    QCOMPARE(QSizeF(read.pages[0].width, read.pages[0].height), size);
    QCOMPARE(read.pages[0].images.size(), 1);
    const PlacedImage& form = read.pages[0].images[0];
    // readBatch lists forms and images together, so the kind of the one entry has to be checked
    // too.
    QVERIFY(form.form);
    QCOMPARE(QList<double>(form.formBBox.begin(), form.formBBox.end()), bbox);
    QCOMPARE(QList<double>(form.formMatrix.begin(), form.formMatrix.end()), matrix);

    // The raster path measures the same page in the same orientation; PDFium leaves /UserUnit out.
    const PdfPageSizeInfo measured = blockingWait(_engine.analyzePdf(QueuedFile(path)));
    // A userUnit of 0 in the test data means that the page sets none, which counts as 1.
    const double unit = page.userUnit == 0 ? 1 : page.userUnit;
    QCOMPARE(QSizeF(measured.width() * unit, measured.height() * unit), size);
    // With a unit other than 1 the raster size lacks that factor, and the pixel sizes could not
    // agree.
    if (unit == 1)
        QCOMPARE(vector.pixelSize(), RenderSize::of(QSizeF(measured.width(), measured.height())));
}

// `cause` is the start of the error's detail. Where `rasterWorks` is false, the test does not try
// the raster road at all.
void TestVectorPage::refusesWhatQpdfCannotRead_data() {
    QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
    QTest::addColumn<int>("pageIndex");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<bool>("rasterWorks"); // PDFium still renders page 1: the engine's fallback

    QTest::addRow("missing file") << QByteArray() << 0 << "cannot open the file" << false;
    QTest::addRow("not a PDF") << QByteArray("Invoice 42\nTotal: 10 EUR\n") << 0
                               << "qpdf cannot read the file" << false;
    QTest::addRow("password") << makePdf({{300, 400}}, Protection::UserPassword) << 0
                              << "qpdf cannot read the file: invalid password" << false;
    // The index counts from 0 and the message from 1, so index 1 is reported as page 2.
    QTest::addRow("no such page") << makePdf({{300, 400}}) << 1
                                  << "qpdf finds no page 2: the document has 1 pages" << true;
    QTest::addRow("a page tree qpdf cannot follow")
        << pageTreeWithoutArray() << 0 << "qpdf finds no page 1: the document has 0 pages" << true;
    // The crop starts at x = 400 on a page 300 wide, so the two boxes have no area in common.
    QTest::addRow("nothing visible") << makePdf({{300, 400, false, 0, QRectF(400, 500, 50, 50)}}) << 0
                                     << "page 1 shows nothing" << false;
}

void TestVectorPage::refusesWhatQpdfCannotRead() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, pageIndex);
    QFETCH(QString, cause);
    QFETCH(bool, rasterWorks);

    const QString path = bytes.isEmpty() ? _dir.filePath(QStringLiteral("missing.pdf"))
                                         : file(QStringLiteral("refused.pdf"), bytes);
    // Counts the open files in the folder before and after the refusal, so a handle left open by
    // the failed extraction is noticed.
    const int openBefore = openFileCount(QFileInfo(_dir.path()).canonicalFilePath());
    try {
        VectorPageReader::extract(NativePath::fromQString(path), pageIndex);
        // Reached when extract() returns normally. An exception of another type is not caught here
        // and fails the test as well.
        QFAIL("no error");
    } catch (const PdfError& e) {
        QCOMPARE(e.path(), path);
        // Compares the beginning alone, because further text may follow the fixed part, as the
        // reason does for the file with a password.
        QVERIFY2(e.detail().startsWith(cause), qPrintable(e.text()));
    }
    QCOMPARE(openFileCount(QFileInfo(_dir.path()).canonicalFilePath()), openBefore);
    if (rasterWorks)
        QVERIFY(!blockingWait(_engine._rasterizePage(QueuedFile(path))).isNull());
}

void TestVectorPage::opensNameThatIsNotUtf8() {
#ifdef Q_OS_LINUX
    // Latin-1 "é": a byte that no UTF-8 decoder keeps. The queued path carries it escaped (NativePath).
    const QString path = NativePath::fromBytes(QFile::encodeName(_dir.path()) + "/factura-caf\xe9.pdf");
    const QByteArray bytes = makePdf({{300, 400}});
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is read.
    std::ofstream(NativePath::fromQString(path), std::ios::binary).write(bytes.constData(), bytes.size());
    // Shows that the case is real: once its bytes are decoded as UTF-8, the name no longer leads
    // to the file.
    QVERIFY(!QFile::exists(QString::fromUtf8(NativePath::toBytes(path))));
    // The size is kept and compared after the file is removed, since a failing QCOMPARE returns at
    // once and would leave the file in the folder.
    const QSizeF size = VectorPageReader::extract(NativePath::fromQString(path), 0).size();
    // QTemporaryDir cannot remove what it cannot name.
    std::filesystem::remove(NativePath::fromQString(path));
    QCOMPARE(size, QSizeF(300, 400));
    // An error names the file by the same path, exactly.
    try {
        // The file is gone by now, so the same call has to fail.
        VectorPageReader::extract(NativePath::fromQString(path), 0);
        QFAIL("no error");
    } catch (const PdfError& e) {
        QCOMPARE(e.path(), path);
    }
#else
    QSKIP("file names are Unicode on this system");
#endif
}

// The vector page is rendered without the annotations flag, so a stamp can show up only if it has
// become page content.
void TestVectorPage::flattensAnnotationsThatPrint() {
    const QString path =
        file(QStringLiteral("annotated.pdf"), withScreenOnlyAnnotations(makePdf({{300, 400, true}})));
    const VectorPage vector = VectorPageReader::extract(NativePath::fromQString(path), 0);

    // The document reads from the buffer while it renders. The buffer is declared first and so is
    // destroyed last.
    QBuffer buffer;
    buffer.setData(vector.pdf());
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    QCOMPARE(document.status(), QPdfDocument::Status::Ready);
    // No annotation is left to draw: what prints is content now.
    const QImage image = document.render(0, QSize(300, 400));
    QCOMPARE(image.pixel(150, 200), qRgba(0, 255, 0, 255)); // the printing stamp
    // At one pixel per point with rows counted from the top, the square from y = 20 to 60 covers
    // rows 340 to 380; (40, 360) and (260, 360) are the middles of the two squares.
    QCOMPARE(qAlpha(image.pixel(40, 360)), 0);              // not for print
    QCOMPARE(qAlpha(image.pixel(260, 360)), 0);             // hidden
    QCOMPARE(image.pixel(10, 10), qRgba(255, 0, 0, 255));   // the page's own content
}

void TestVectorPage::copiesStreamsAsTheyAre() {
    // The invoice's fonts and seal image come over byte for byte, each once.
    const QByteArray invoice = makeInvoicePdf({400, 300}, QStringLiteral("INVOICE 20240001 电子发票"));
    const QString path = file(QStringLiteral("invoice.pdf"), invoice);
    const VectorPage vector = VectorPageReader::extract(NativePath::fromQString(path), 0);
    const std::multiset<std::string> source = resourceStreams(invoice);
    const std::multiset<std::string> copied = resourceStreams(vector.pdf());
    // Guards the next comparison, which two empty sets would also pass.
    QVERIFY(source.size() >= 3); // a font, the ring image and its soft mask, at least
    QCOMPARE(copied, source);
    // Searches the bytes of the file, so it finds the blend mode as long as its dictionary is not
    // inside a compressed object stream.
    QVERIFY(vector.pdf().contains("/Multiply"));

    // A page of one content stream: the form's stream is that stream, still compressed.
    const QByteArray plain = makePdf({{300, 400}});
    QPDF pdf;
    pdf.processMemoryFile("plain", plain.constData(), size_t(plain.size()));
    QPDFObjectHandle content =
        QPDFPageDocumentHelper(pdf).getAllPages().at(0).getObjectHandle().getKey("/Contents");
    // Makes sure the source is compressed to begin with; otherwise the comparison below would say
    // nothing about keeping the compression.
    QVERIFY(content.getDict().getKey("/Filter").isNameAndEquals("/FlateDecode"));
    const std::shared_ptr<Buffer> raw = content.getRawStreamData();

    const VectorPage plainVector =
        VectorPageReader::extract(NativePath::fromQString(file(QStringLiteral("plain.pdf"), plain)), 0);
    QPDF out;
    out.processMemoryFile("vector", plainVector.pdf().constData(), size_t(plainVector.pdf().size()));
    QPDFObjectHandle form = QPDFPageDocumentHelper(out)
                                .getAllPages()
                                .at(0)
                                .getObjectHandle()
                                .getKey("/Resources")
                                .getKey("/XObject")
                                .getKey(VectorPage::formName);
    // The filter is checked along with the bytes, because the same bytes mean something else under
    // another filter.
    QVERIFY(form.getDict().getKey("/Filter").isNameAndEquals("/FlateDecode"));
    const std::shared_ptr<Buffer> formRaw = form.getRawStreamData();
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(formRaw->getBuffer()), qsizetype(formRaw->getSize())),
             QByteArray(reinterpret_cast<const char*>(raw->getBuffer()), qsizetype(raw->getSize())));
}

// The invoice's code read off the picture the page embeds, while qpdf has the page open: only where the
// page as shown puts it within the region asked (the invoice corner of the page as shown, or all of it).
void TestVectorPage::readsTheCodeOffItsPicture_data() {
    // An empty payload means that no invoice code is expected. `wholePage` chooses the region, so
    // a pair of rows can show that the place alone decides the result.
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<bool>("wholePage");
    QTest::addColumn<QString>("payload");

    const QString qr = QStringLiteral("01,31,,24312000000012345678,2000.00,20240520,,B0E4");
    // `at` places the picture: the default of (22, 16) lies in the top left corner of the unturned
    // page, while (560, 20) is towards its top right.
    const auto invoice = [&](QrPicture picture, QPointF at = {22, 16}) {
        return qrPicturePdf(qr, digitalInvoiceLines(), InvoiceWords::Text, picture, at);
    };
    for (const auto& [name, picture] : {std::pair{"grey", QrPicture::Grey},
                                        {"1-bit mask, inverted", QrPicture::InvertedMask},
                                        {"JPEG", QrPicture::Jpeg},
                                        {"indexed colour", QrPicture::IndexedColour}})
        QTest::addRow("%s, in the corner", name) << invoice(picture) << false << qr;
    QTest::addRow("no code in the picture") << invoice(QrPicture::NotACode) << true << QString();
    // The picture declares 10,000,000,000 pixels. The row expects no code and still a usable page.
    QTest::addRow("declares 100000 x 100000") << invoice(QrPicture::HugeDeclared) << true << QString();
    QTest::addRow("stream cut short") << invoice(QrPicture::Truncated) << true << QString();
    QTest::addRow("away from the corner") << invoice(QrPicture::Grey, {560, 20}) << false << QString();
    QTest::addRow("away from the corner, the whole page asked")
        << invoice(QrPicture::Grey, {560, 20}) << true << qr;
    // Turned a quarter clockwise, the page shows its top-left corner at the top right; turned a quarter
    // the other way, it shows its top-right corner at the top left.
    QTest::addRow("page turned, the corner asked")
        << rotated(invoice(QrPicture::Grey), 90) << false << QString();
    QTest::addRow("page turned, the whole page asked") << rotated(invoice(QrPicture::Grey), 90) << true << qr;
    QTest::addRow("page turned back to the corner")
        << rotated(invoice(QrPicture::Grey, {560, 20}), 270) << false << qr;
    // Issuers that draw their page as a form: its pictures are where the form's matrix puts them.
    QTest::addRow("in a form") << inForm(invoice(QrPicture::Grey), 0) << false << qr;
    // The shift takes the picture from about x = 22 to x = 422, so the corner is empty although
    // the form's own content still has it at 22.
    QTest::addRow("in a form that moves it out of the corner")
        << inForm(invoice(QrPicture::Grey), 400) << false << QString();
    // The whole page is asked, so the empty result comes from what the code says and not from
    // where it is.
    QTest::addRow("a shop's code is no invoice's")
        << qrPicturePdf(QStringLiteral("https://shop.example.com/member?id=12345678"), {}, InvoiceWords::Text,
                        QrPicture::Grey)
        << true << QString();
}

void TestVectorPage::readsTheCodeOffItsPicture() {
    QFETCH(QByteArray, pdf);
    QFETCH(bool, wholePage);
    QFETCH(QString, payload);
    // Stays in place if the callback is not called. An empty start value would look the same as a
    // page without a code.
    QString found = QStringLiteral("(not visited)");
    // The callback runs inside extract(), while the page's document is still open, and stores its
    // result through the captured references.
    const VectorPage page = VectorPageReader::extract(
        pdf, QStringLiteral("invoice.pdf"), 0,
        [&](QPDFPageObjectHelper& shownPage, const QTransform& toShown, QSizeF shown) {
            // The region is measured on the page as shown, after rotation: a quarter of the width
            // and a third of the height. A page shown at 600 x 420 gives a corner of 150 x 140.
            const QRectF corner(0, 0, shown.width() / 4, shown.height() / 3);
            found = EmbeddedQrReader::invoicePayload(shownPage, toShown,
                                                     wholePage ? QRectF(QPointF(), shown) : corner);
        });
    QCOMPARE(found, payload);
    // A picture that yields no code does not stop the page from being extracted.
    QVERIFY(!page.isNull());
}

// The application object is created first and so outlives the test object with its worker pool and
// engine.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    TestVectorPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_vector_page.moc"

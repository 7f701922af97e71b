/*
 * Sends requests to a PdfWorkerPool and checks the replies, the errors and the worker processes
 * behind them, and separately checks the codec that turns requests and replies into bytes. Test
 * files go into one temporary directory; the good file written by initTestCase serves both as
 * ordinary input and as proof that a pool still works after a failure. Each pool has a single
 * worker, which makes process ids and the order of answers predictable. Failures leave
 * blockingWait as exceptions, and small helpers turn them into an error text or a PdfCause for
 * comparison.
 */
#include "async/BlockingWait.h"
#include "errors/ErrorWords.h"
#include "invoices/ContentHash.h"
#include "protocol/AppError.h"
#include "protocol/MessageError.h"
#include "protocol/PdfError.h"
#include "protocol/PdfWorkerCodec.h"
#include "support/HostilePdf.h"
#include "support/TestPdf.h"
#include "workers/PdfWorkerPool.h"

#include <QDataStream>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

using namespace tessavo;
using namespace tessavo::testing;

// Test columns of these types need a meta type. The macro specialises a Qt template, so it has to
// stand outside the namespaces and name the types in full.
Q_DECLARE_METATYPE(tessavo::PdfWorkerLimits)
Q_DECLARE_METATYPE(tessavo::PdfCause)

namespace {

// Data rows store this as an int and cast it back with Ask(what), which spares it a meta type of
// its own.
enum class Ask { Measure, Render, Vector };

QFuture<PdfWorkerReply> ask(PdfWorkerPool& pool, Ask what, const QString& path) {
    switch (what) {
    case Ask::Measure:
        return pool.submit(PdfWorkerRequest::measure(path));
    case Ask::Render:
        // Render leaves the switch for the return after it, so every path through the function
        // returns a future.
        break;
    case Ask::Vector:
        return pool.submit(PdfWorkerRequest::vector(path, 0));
    }
    // Page 0 at scale 2: a page of 300 x 400 points is rendered at 600 x 800 pixels.
    return pool.submit(PdfWorkerRequest::renderAtScale(path, 0, 2, PdfWorkerRequest::Encoding::Planes));
}

// The error text of a request that must fail; empty when it did not.
QString errorOf(QFuture<PdfWorkerReply> future) {
    try {
        blockingWait(future);
    } catch (...) {
        // current_exception is set only while the exception is being handled, so the text has to
        // be taken inside this block.
        return errorText(std::current_exception());
    }
    return {};
}

// The cause a request that must fail failed with; nothing when it did not fail with a PdfError.
std::optional<PdfCause> causeOf(QFuture<PdfWorkerReply> future) {
    try {
        blockingWait(future);
    } catch (const PdfError& e) {
        return e.cause();
    } catch (...) {
    }
    // Reached both on success and after an exception of another type; either way the result
    // differs from any expected cause.
    return std::nullopt;
}

// The default memory cap is read from a fresh PdfWorkerLimits, so a caller that names only a time
// keeps the usual cap. The start limit keeps its default as well.
PdfWorkerLimits limits(std::chrono::milliseconds time, qint64 memory = PdfWorkerLimits().memoryLimitBytes) {
    PdfWorkerLimits l;
    l.timeLimit = time;
    l.memoryLimitBytes = memory;
    return l;
}

} // namespace

// Tests that need workers build a pool of their own, so a lost worker or a remembered bad file
// cannot reach the next test. The directory and the good file are shared, so no test may change
// the good file.
class TestPdfWorkers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void codecReadsBackWhatItWrites();
    void codecRefusesDamagedMessages_data();
    void codecRefusesDamagedMessages();
    void answersEachKindOfRequest();
    void hostileFileEndsInClearError_data();
    void hostileFileEndsInClearError();
    void failureCarriesItsCause_data();
    void failureCarriesItsCause();
    void errorWordsFollowTheCause();
    void changedFileIsTriedAgain();
    void killedWorkerIsReplaced();
    void workerThatDoesNotStartFails_data();
    void workerThatDoesNotStartFails();
    void interactiveRequestsGoFirst();

private:
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = _dir.filePath(name);
        writeFile(path, bytes);
        return path;
    }

    // The directory and its contents are removed when the test object is destroyed.
    QTemporaryDir _dir;
    // Set by initTestCase, which QtTest runs before the other slots; if it fails, they are not
    // run.
    QString _good;
};

void TestPdfWorkers::initTestCase() {
    QVERIFY(_dir.isValid());
    // The two pages differ in size, so an answer for the wrong page shows: index 0 is 300 x 400
    // points and index 1 is 100 x 200.
    _good = file(QStringLiteral("good.pdf"), makePdf({{300, 400, true}, {100, 200}}));
}

// A message is a header of fixed size followed by the payload. payloadSize works from the header
// alone, while the decoders take the payload alone, which is why each message is cut at headerSize
// before it is decoded.
void TestPdfWorkers::codecReadsBackWhatItWrites() {
    // The Chinese characters in path and directory would show any loss of text outside Latin-1.
    PdfWorkerRequest request = PdfWorkerRequest::renderToWidth(QStringLiteral("in/发票 1.pdf"), 3, 640);
    request.directory = QStringLiteral("/home/用户");
    const QByteArray message = PdfWorkerCodec::encode(request);
    const QByteArray header = message.left(PdfWorkerCodec::headerSize);
    QCOMPARE(PdfWorkerCodec::payloadSize(header), message.size() - PdfWorkerCodec::headerSize);
    const std::optional<PdfWorkerRequest> readRequest =
        PdfWorkerCodec::decodeRequest(message.mid(PdfWorkerCodec::headerSize));
    QVERIFY(readRequest);
    QCOMPARE(readRequest->kind, PdfWorkerRequest::Kind::Render);
    QCOMPARE(readRequest->path, request.path);
    QCOMPARE(readRequest->directory, request.directory);
    QCOMPARE(readRequest->page, 3);
    QCOMPARE(readRequest->pixelWidth, 640);
    QCOMPARE(readRequest->encoding, PdfWorkerRequest::Encoding::Pixels);

    // The two images differ in size, format and colour, so a mix-up of the pixels and planes
    // fields would show.
    QImage pixels(7, 5, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(QColor(10, 20, 30, 40));
    QImage sheet(9, 4, QImage::Format_ARGB32);
    sheet.fill(QColor(200, 100, 50, 128));
    PdfWorkerReply reply;
    reply.pageCount = 12;
    // The first size is A4 in points: 210 mm * 72 / 25.4 is about 595.2756. A wire format that
    // narrowed doubles to floats would lose enough digits to fail the comparison.
    reply.pageSizes = {QSizeF(595.275590551181, 841.8897637795275), QSizeF(300, 400)};
    reply.planes = PageImage::encode(sheet);
    reply.pixels = pixels;
    reply.text = QStringLiteral("电子发票\n发票号码: 24312000000012345678");
    reply.sha256 = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
    const QByteArray replyMessage = PdfWorkerCodec::encode(reply);
    const std::optional<PdfWorkerReply> readReply =
        PdfWorkerCodec::decodeReply(replyMessage.mid(PdfWorkerCodec::headerSize));
    QVERIFY(readReply);
    QCOMPARE(readReply->status, PdfWorkerReply::Status::Ok);
    QCOMPARE(readReply->pageCount, 12);
    QCOMPARE(readReply->pageSizes, reply.pageSizes);
    QCOMPARE(readReply->planes.decode(), sheet);
    QCOMPARE(readReply->pixels, pixels);
    QCOMPARE(readReply->text, reply.text);
    QCOMPARE(readReply->sha256, reply.sha256);

    PdfWorkerRequest vectorRequest = PdfWorkerRequest::vector(QStringLiteral("发票.pdf"), 2);
    const std::optional<PdfWorkerRequest> readVectorRequest =
        PdfWorkerCodec::decodeRequest(PdfWorkerCodec::encode(vectorRequest).mid(PdfWorkerCodec::headerSize));
    QVERIFY(readVectorRequest);
    QCOMPARE(readVectorRequest->kind, PdfWorkerRequest::Kind::Vector);
    QCOMPARE(readVectorRequest->page, 2);
    PdfWorkerReply vectorReply;
    // These bytes are not a complete PDF and must still come through: the codec carries the page
    // without parsing it.
    vectorReply.vectorPage = VectorPage(QByteArray("%PDF-1.7 one page"), QSizeF(226.77, 708.66));
    const std::optional<PdfWorkerReply> readVectorReply =
        PdfWorkerCodec::decodeReply(PdfWorkerCodec::encode(vectorReply).mid(PdfWorkerCodec::headerSize));
    QVERIFY(readVectorReply);
    QCOMPARE(readVectorReply->vectorPage.pdf(), vectorReply.vectorPage.pdf());
    QCOMPARE(readVectorReply->vectorPage.size(), vectorReply.vectorPage.size());
    // The first reply had no vector page, and that absence must survive the trip as a null page.
    QVERIFY(readReply->vectorPage.isNull());

    const std::optional<PdfWorkerReply> failure = PdfWorkerCodec::decodeReply(
        PdfWorkerCodec::encode(PdfWorkerReply::pdfFailure(PdfCause::NotPdf, QStringLiteral("not a PDF file")))
            .mid(PdfWorkerCodec::headerSize));
    QVERIFY(failure);
    QCOMPARE(failure->status, PdfWorkerReply::Status::PdfFailure);
    QCOMPARE(failure->message, QStringLiteral("not a PDF file"));
    QCOMPARE(failure->cause, PdfCause::NotPdf);
    const std::optional<PdfWorkerReply> limit = PdfWorkerCodec::decodeReply(
        PdfWorkerCodec::encode(PdfWorkerReply::pdfFailure(PdfCause::MemoryLimit, QStringLiteral("too much")))
            .mid(PdfWorkerCodec::headerSize));
    QVERIFY(limit);
    QCOMPARE(limit->cause, PdfCause::MemoryLimit);
}

// Each row is a payload without its header. Most start from one valid request and damage it in a
// single way, so a refusal can be put down to that damage.
void TestPdfWorkers::codecRefusesDamagedMessages_data() {
    QTest::addColumn<QByteArray>("payload");
    const QByteArray good = PdfWorkerCodec::encode(PdfWorkerRequest::measure(QStringLiteral("a.pdf")))
                                .mid(PdfWorkerCodec::headerSize);
    QTest::addRow("truncated") << good.left(good.size() - 1);
    QTest::addRow("trailing bytes") << good + "x";
    QByteArray otherVersion = good;
    // The rows rely on the payload's layout: byte 0 is the version and byte 1 the kind.
    otherVersion[0] = char(99);
    QTest::addRow("another version") << otherVersion;
    QByteArray unknownKind = good;
    unknownKind[1] = char(77);
    QTest::addRow("unknown kind") << unknownKind;
    QTest::addRow("empty") << QByteArray();
    // A reply that claims four billion page sizes and carries none: refused, not allocated.
    QByteArray hugeList;
    QDataStream out(&hugeList, QIODevice::WriteOnly);
    // Fixes the stream's encoding, so these bytes do not change with the Qt version in use.
    out.setVersion(QDataStream::Qt_6_4);
    // The last number is a list length of 4294967280. At 16 bytes for each QSizeF the list would
    // take almost 64 GiB, so the length has to be checked against the bytes left before memory is
    // set aside.
    out << good.at(0) << quint8(0) << QString() << qint64(1) << quint32(0xFFFFFFF0);
    QTest::addRow("list longer than the message") << hugeList;
}

void TestPdfWorkers::codecRefusesDamagedMessages() {
    QFETCH(QByteArray, payload);
    // Both decoders get every payload, so a damaged request may not pass as a reply either.
    QVERIFY(!PdfWorkerCodec::decodeRequest(payload));
    QVERIFY(!PdfWorkerCodec::decodeReply(payload));
    // Read as an unsigned number this length is 4294967295; the codec reports it as -1 instead of
    // a size to wait for.
    QCOMPARE(PdfWorkerCodec::payloadSize(QByteArray("\xff\xff\xff\xff", 4)), -1);
}

void TestPdfWorkers::answersEachKindOfRequest() {
    PdfWorkerPool pool({}, 1);

    // Page arguments count from 0, so 1 is the second page. The reply lists the size of that page
    // alone but still gives the page count of the whole document.
    const PdfWorkerReply measured = blockingWait(pool.submit(PdfWorkerRequest::measure(_good, 1)));
    QCOMPARE(measured.pageCount, 2);
    QCOMPARE(measured.pageSizes, QList<QSizeF>{QSizeF(100, 200)});
    // A run's reads say which bytes they read.
    const QString goodSha256 = blockingWait(ContentHash::ofFile(_good));
    QCOMPARE(measured.sha256, goodSha256);

    const PdfWorkerReply sizes = blockingWait(pool.submit(PdfWorkerRequest::pageSizes(_good)));
    QCOMPARE(sizes.pageSizes, (QList<QSizeF>{QSizeF(300, 400), QSizeF(100, 200)}));

    // The engine's render: twice the point size, compressed planes, transparency and annotations kept.
    const PdfWorkerReply sheet = blockingWait(
        pool.submit(PdfWorkerRequest::renderAtScale(_good, 0, 2, PdfWorkerRequest::Encoding::Planes)));
    QVERIFY(sheet.pixels.isNull());
    const QImage image = sheet.planes.decode();
    // 300 x 400 points at scale 2. The three pixels below cover an opaque red mark, paper that
    // must stay transparent and an opaque green mark.
    QCOMPARE(image.size(), QSize(600, 800));
    QCOMPARE(image.pixel(10, 10), qRgba(255, 0, 0, 255));
    QCOMPARE(qAlpha(image.pixel(590, 10)), 0);
    QCOMPARE(image.pixel(300, 400), qRgba(0, 255, 0, 255));

    // The preview's render: a pixel width, the page's proportions, pixels as they are.
    const PdfWorkerReply preview = blockingWait(
        pool.submit(PdfWorkerRequest::renderToWidth(_good, 1, 150), PdfWorkerPool::Priority::Interactive));
    // Page index 1 is 100 points wide, so a width of 150 means a factor of 1.5 and the 200 points
    // of height become 300 pixels.
    QCOMPARE(preview.pixels.size(), QSize(150, 300));
    QCOMPARE(preview.pixels.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(preview.pageCount, 2);
    QCOMPARE(preview.pageSizes, QList<QSizeF>{QSizeF(100, 200)});

    // Page 1's text, for its invoice number.
    const QString invoice =
        file(QStringLiteral("invoice.pdf"),
             makeInvoicePdf({300, 400}, QStringLiteral("发票号码: 24312000000012345678")));
    const PdfWorkerReply text = blockingWait(pool.submit(PdfWorkerRequest::text(invoice)));
    QVERIFY2(text.text.contains(QStringLiteral("24312000000012345678")), qPrintable(text.text));
    // A measurement that identifies: page 1's text only when the bytes are not the ones known.
    PdfWorkerRequest identify = PdfWorkerRequest::measure(invoice);
    identify.identify = true;
    const PdfWorkerReply identified = blockingWait(pool.submit(identify));
    QVERIFY2(identified.text.contains(QStringLiteral("24312000000012345678")), qPrintable(identified.text));
    // The request goes out again with the hash the first answer gave. The bytes still match, so
    // the text is left out.
    identify.knownSha256 = identified.sha256;
    QCOMPARE(blockingWait(pool.submit(identify)).text, QString());
    QVERIFY(text.pixels.isNull());
    // A page without text gives an empty string, not an error.
    QCOMPARE(blockingWait(pool.submit(PdfWorkerRequest::text(_good))).text, QString());

    // Requests count pages from 0 and messages from 1, so asking for 5 is reported as page 6.
    QCOMPARE(errorOf(pool.submit(PdfWorkerRequest::measure(_good, 5))),
             QStringLiteral("PdfException: page 6 is out of range: the document has 2 pages, path = '%1'")
                 .arg(_good));

    // The vector page: read by qpdf, its visible size in points.
    const PdfWorkerReply vector = blockingWait(pool.submit(PdfWorkerRequest::vector(_good, 1)));
    QCOMPARE(vector.vectorPage.size(), QSizeF(100, 200));
    QVERIFY(vector.vectorPage.pdf().startsWith("%PDF-"));
    QVERIFY(vector.planes.isNull() && vector.pixels.isNull());
    QCOMPARE(vector.sha256, goodSha256);
    QCOMPARE(errorOf(pool.submit(PdfWorkerRequest::vector(_good, 5))),
             QStringLiteral("PdfException: qpdf finds no page 6: the document has 2 pages, path = '%1'")
                 .arg(_good));
}

void TestPdfWorkers::hostileFileEndsInClearError_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("sparseSize"); // above 0: a sparse file of that size; below: a FIFO
    QTest::addColumn<PdfWorkerLimits>("limits");
    QTest::addColumn<int>("what");
    QTest::addColumn<QString>("cause");
    // True where meeting a limit ends the worker process, false where the worker refuses the file
    // itself and goes on serving.
    QTest::addColumn<bool>("workerLost");
    QTest::addColumn<PdfCause>("kind");

    // Time plays no part in the memory rows: the cap is met within seconds, the time limit is a minute.
    constexpr qint64 memory = qint64(160) << 20;
    const PdfWorkerLimits memoryBound = limits(std::chrono::minutes(1), memory);
    QTest::addRow("self-drawing form")
        << "form.pdf" << selfDrawingFormPdf() << qint64(0) << memoryBound << int(Ask::Render)
        << "the PDF engine used more than 160 MiB of memory" << true << PdfCause::MemoryLimit;
    QTest::addRow("inflating content")
        << "inflate.pdf" << inflatingContentPdf(qint64(512) << 20) << qint64(0) << memoryBound
        << int(Ask::Render) << "the PDF engine used more than 160 MiB of memory" << true
        << PdfCause::MemoryLimit;
    // A hang always hangs: the limit is short so that the test is.
    QTest::addRow("deep page tree") << "deep.pdf" << deepPageTreePdf(1025) << qint64(0)
                                    << limits(std::chrono::milliseconds(1500)) << int(Ask::Measure)
                                    << "measuring took longer than 1.5 s" << true << PdfCause::TimeLimit;
    // The same tree under another request: the message names the operation that ran out of time.
    QTest::addRow("deep page tree, rendering")
        << "deep.pdf" << deepPageTreePdf(1025) << qint64(0) << limits(std::chrono::milliseconds(1500))
        << int(Ask::Render) << "rendering took longer than 1.5 s" << true << PdfCause::TimeLimit;
    // As vectors, qpdf refuses what it would otherwise copy into the batch; the worker lives on.
    const QString selfReference = QStringLiteral("a form of the page draws itself (object 4)");
    const QString inflation = QStringLiteral("a stream of the page inflates to more than 64 MiB");
    QTest::addRow("self-drawing form, as vectors")
        << "form.pdf" << selfDrawingFormPdf() << qint64(0) << PdfWorkerLimits() << int(Ask::Vector)
        << selfReference << false << PdfCause::FormDrawsItself;
    // A cycle through forms is reported in the same words as a form that draws itself directly.
    QTest::addRow("form cycle, as vectors")
        << "cycle.pdf" << formCyclePdf() << qint64(0) << PdfWorkerLimits() << int(Ask::Vector)
        << selfReference << false << PdfCause::FormDrawsItself;
    // The content rendered above at the cost of a worker, here under the default limits: the 64
    // MiB bound on an inflated stream stops it inside the worker, which then answers normally.
    QTest::addRow("inflating content, as vectors")
        << "inflate.pdf" << inflatingContentPdf(qint64(512) << 20) << qint64(0) << PdfWorkerLimits()
        << int(Ask::Vector) << inflation << false << PdfCause::Inflates;
    // 80 MiB is over the 64 MiB bound although nothing on the page draws it, so resources count as
    // well as content.
    QTest::addRow("inflating resource never drawn, as vectors")
        << "resource.pdf" << inflatingResourcePdf(qint64(80) << 20) << qint64(0) << PdfWorkerLimits()
        << int(Ask::Vector) << inflation << false << PdfCause::Inflates;
    // A FIFO where a file was listed: refused on what was opened, never waited on.
    QTest::addRow("FIFO, measuring") << "fifo.pdf" << QByteArray() << qint64(-1) << PdfWorkerLimits()
                                     << int(Ask::Measure) << "not a regular file (a FIFO, device or socket)"
                                     << false << PdfCause::NotRegularFile;
    QTest::addRow("FIFO, as vectors")
        << "fifo.pdf" << QByteArray() << qint64(-1) << PdfWorkerLimits() << int(Ask::Vector)
        << "not a regular file (a FIFO, device or socket)" << false << PdfCause::NotRegularFile;
    // Refused before any of it is read; the worker lives on.
    QTest::addRow("sparse 4 GiB file")
        << "sparse.pdf" << QByteArray() << (qint64(4) << 30) << PdfWorkerLimits() << int(Ask::Measure)
        << "the file is larger than 256 MiB" << false << PdfCause::TooLarge;
    QTest::addRow("sparse 4 GiB file, as vectors")
        << "sparse.pdf" << QByteArray() << (qint64(4) << 30) << PdfWorkerLimits() << int(Ask::Vector)
        << "the file is larger than 256 MiB" << false << PdfCause::TooLarge;
}

// Runs one file through three stages: the good file to get a worker going, the hostile file to see
// the error and whether the worker survives, then both again to show that the pool still serves
// and does not pay for the same file twice.
void TestPdfWorkers::hostileFileEndsInClearError() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, sparseSize);
    QFETCH(PdfWorkerLimits, limits);
    QFETCH(int, what);
    QFETCH(QString, cause);
    QFETCH(bool, workerLost);
    QFETCH(PdfCause, kind);

    const QString path = _dir.filePath(name);
    // Rows reuse names such as form.pdf and fifo.pdf in the shared directory. mkfifo fails if the
    // path exists, and opening a leftover FIFO for writing could block.
    QFile::remove(path);
    if (sparseSize > 0)
        writeSparsePdf(path, sparseSize);
    else if (sparseSize < 0)
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        writeFile(path, bytes);

    PdfWorkerPool pool(limits, 1);
    // The deep tree's little brother loads: the limit is not what stops the big one.
    QCOMPARE(blockingWait(ask(pool, Ask::Measure, _good)).pageCount, 2);
    // The request above made the pool start its worker, so there is a process id to compare with
    // later.
    const QList<qint64> before = pool.processIds();
    QCOMPARE(before.size(), 1);

    QCOMPARE(errorOf(ask(pool, Ask(what), path)),
             QStringLiteral("PdfException: %1, path = '%2'").arg(cause, path));

    // The next file is served, by a new worker where the old one was lost.
    QCOMPARE(blockingWait(ask(pool, Ask::Measure, _good)).pageCount, 2);
    // With a single worker, a different id list means that the worker was replaced.
    QCOMPARE(pool.processIds() != before, workerLost);

    // Asked again, in another way, the file fails the same way; one that cost a worker costs no other.
    // (A page qpdf refuses is refused again as vectors; PDFium alone may still measure it.)
    const QList<qint64> serving = pool.processIds();
    // The error must stay the same even though the request differs. The deep tree, first measured,
    // still reports that measuring took too long when it is asked to render, because the pool
    // answers from what it remembers.
    const Ask again = Ask(what) == Ask::Measure  ? Ask::Render
                      : Ask(what) == Ask::Vector ? Ask::Vector
                                                 : Ask::Measure;
    QCOMPARE(errorOf(ask(pool, again, path)),
             QStringLiteral("PdfException: %1, path = '%2'").arg(cause, path));
    // Had a worker been given the deep tree again, it would have been lost and the id list would
    // have changed.
    QCOMPARE(pool.processIds(), serving);
    // The cause survives the pipe and the pool's memory of a file that cost a worker.
    QCOMPARE(causeOf(ask(pool, again, path)), std::optional(kind));
}

// Pairs each kind of unreadable file with the PdfCause it must produce and the Chinese words shown
// for that cause.
void TestPdfWorkers::failureCarriesItsCause_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("what");
    QTest::addColumn<PdfCause>("cause");
    QTest::addColumn<QString>("words");

    QTest::addRow("text file named .pdf")
        << QByteArray("hello\n") << int(Ask::Measure) << PdfCause::NotPdf << "不是 PDF 文件";
    // A file without any bytes counts as damaged, while one with other content and no PDF header
    // counts as not a PDF; the words differ accordingly.
    QTest::addRow("empty file") << QByteArray() << int(Ask::Measure) << PdfCause::Damaged
                                << "不是 PDF 文件，或文件已损坏";
    QTest::addRow("header and nothing else") << QByteArray("%PDF-1.7\nnothing else") << int(Ask::Measure)
                                             << PdfCause::Damaged << "不是 PDF 文件，或文件已损坏";
    QTest::addRow("password") << makePdf({{300, 400}}, Protection::UserPassword) << int(Ask::Measure)
                              << PdfCause::Password << "文件有密码保护";
    // At scale 2 this page would be 28800 x 28800 pixels, about 3.1 GiB at four bytes a pixel.
    QTest::addRow("page too large to render")
        << makePdf({{14400, 14400}}) << int(Ask::Render) << PdfCause::PageTooLarge << "页面过大，无法渲染";
    // The same bytes as in the header row above, but read by qpdf: the cause depends on the
    // request as well as on the file.
    QTest::addRow("qpdf cannot read it") << QByteArray("%PDF-1.7\nnothing else") << int(Ask::Vector)
                                         << PdfCause::VectorUnreadable << "无法按矢量读取页面";
    // -1 is not an Ask. It tells the test to create no file and to measure a path that does not
    // exist.
    QTest::addRow("missing") << QByteArray() << -1 << PdfCause::Missing << "文件不存在或无法打开";
}

void TestPdfWorkers::failureCarriesItsCause() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, what);
    QFETCH(PdfCause, cause);
    QFETCH(QString, words);

    // The row's tag becomes the file name, so a tag must not contain a slash.
    const QString name = QStringLiteral("%1.pdf").arg(QString::fromLatin1(QTest::currentDataTag()));
    const QString path = what < 0 ? _dir.filePath(QStringLiteral("no such file.pdf")) : file(name, bytes);
    PdfWorkerPool pool({}, 1);
    // This future is waited for twice, in causeOf and in the try block below. Copies of a QFuture
    // share one state, so the request is sent only once.
    QFuture<PdfWorkerReply> reply = ask(pool, what < 0 ? Ask::Measure : Ask(what), path);
    QCOMPARE(causeOf(reply), std::optional(cause));
    QCOMPARE(causeWords(cause), words);
    // Keeps the exception alive after its catch block, since both word functions below take the
    // exception itself.
    std::exception_ptr failure;
    try {
        blockingWait(reply);
    } catch (...) {
        failure = std::current_exception();
    }
    QCOMPARE(errorCauseWords(failure), words);
    // Only the last part of the path is shown, so the password row reads 无法读取
    // password.pdf：文件有密码保护.
    QCOMPARE(errorWords(failure),
             QStringLiteral("无法读取 %1：%2").arg(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1), words));
}

void TestPdfWorkers::errorWordsFollowTheCause() {
    // A program error that carries a file's failure speaks of the file; one that carries nothing, and a
    // cause without words, fall back to the error's text.
    const auto held = [](const auto& error) { return std::make_exception_ptr(error); };
    const PdfError timeLimit(PdfCause::TimeLimit, QStringLiteral("measuring took longer than 20 s"),
                             QStringLiteral("/in/a.pdf"));
    // The outer message about printing does not appear: the PdfError held inside decides the
    // words, and /in/a.pdf is shortened to a.pdf.
    QCOMPARE(errorWords(held(MessageError(QStringLiteral("The document to print is not a readable PDF"),
                                          held(timeLimit)))),
             QStringLiteral("无法读取 a.pdf：处理超时，文件可能有问题"));
    QCOMPARE(errorWords(held(MessageError(QStringLiteral("There is no default printer")))),
             QStringLiteral("Exception: There is no default printer"));
    const PdfError shutDown(PdfCause::WorkerUnavailable, QStringLiteral("the PDF workers were shut down"),
                            QStringLiteral("a.pdf"));
    // This cause has no words of its own, so errorWords gives the error's text and errorCauseWords
    // stays empty.
    QCOMPARE(errorWords(held(shutDown)), shutDown.text());
    QCOMPARE(errorCauseWords(held(shutDown)), QString());
    // Every cause the wire can carry but that one has words.
    for (int cause = 0; cause <= int(lastPdfCause); ++cause)
        QVERIFY2(PdfCause(cause) == PdfCause::WorkerUnavailable || !causeWords(PdfCause(cause)).isEmpty(),
                 qPrintable(QString::number(cause)));
}

// A file that cost a worker is remembered, but the memory must not outlast its content.
void TestPdfWorkers::changedFileIsTriedAgain() {
    const QString path = file(QStringLiteral("mended.pdf"), deepPageTreePdf(1025));
    PdfWorkerPool pool(limits(std::chrono::milliseconds(1500)), 1);
    QCOMPARE(errorOf(ask(pool, Ask::Measure, path)),
             QStringLiteral("PdfException: measuring took longer than 1.5 s, path = '%1'").arg(path));
    // The path and the pool stay the same and only the bytes change, so the measurement can
    // succeed only if the remembered failure is dropped.
    writeFile(path, readFile(_good));
    QCOMPARE(blockingWait(ask(pool, Ask::Measure, path)).pageCount, 2);
}

void TestPdfWorkers::killedWorkerIsReplaced() {
    const QString hang = file(QStringLiteral("hang.pdf"), deepPageTreePdf(1025));
    // The minute keeps the time limit from ending the worker before the signal below does.
    PdfWorkerPool pool(limits(std::chrono::minutes(1)), 1);
    QFuture<PdfWorkerReply> hanging = ask(pool, Ask::Measure, hang);
    // The process may not be up yet when submit returns, so the id is polled for while events keep
    // being processed.
    QTRY_COMPARE(pool.processIds().size(), 1);
    const qint64 pid = pool.processIds().constFirst();
    // SIGKILL cannot be caught, so the worker has no chance to answer or tidy up; the pool has to
    // notice the loss itself and report signal 9.
    QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);

    QCOMPARE(errorOf(hanging),
             QStringLiteral("PdfException: the PDF worker stopped unexpectedly (signal 9), path = '%1'")
                 .arg(hang));
    QCOMPARE(blockingWait(ask(pool, Ask::Measure, _good)).pageCount, 2);
    QVERIFY(!pool.processIds().contains(pid));
}

void TestPdfWorkers::workerThatDoesNotStartFails_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("cause");

    // A worker that starts and never says it is ready: the file's time has not begun, the start's has.
    const QString silent = _dir.filePath(QStringLiteral("silent-worker.sh"));
    // exec replaces the shell with sleep, so the process the pool started is the one that sleeps,
    // and ending it leaves no child behind.
    writeFile(silent, "#!/bin/sh\nexec sleep 600\n");
    // The script needs the execute permission, or it would fail to start and never reach the start
    // limit.
    QFile::setPermissions(silent, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QTest::addRow("never ready") << silent << "the PDF worker did not start within 1 s";
    QTest::addRow("missing") << _dir.filePath(QStringLiteral("no-such-worker"))
                             << "the PDF worker could not be started";
}

void TestPdfWorkers::workerThatDoesNotStartFails() {
    QFETCH(QString, program);
    QFETCH(QString, cause);

    PdfWorkerLimits l;
    // Only the start limit is shortened. The time limit for a file keeps its default, so the one
    // second in the message can only come from the start.
    l.startLimit = std::chrono::seconds(1);
    PdfWorkerPool pool(l, 1, program);
    const QString error = errorOf(ask(pool, Ask::Measure, _good));
    // Beginning and end are checked separately, which leaves room for details between the cause
    // and the path.
    QVERIFY2(error.startsWith(QStringLiteral("PdfException: ") + cause), qPrintable(error));
    QVERIFY2(error.endsWith(QStringLiteral(", path = '%1'").arg(_good)), qPrintable(error));
}

void TestPdfWorkers::interactiveRequestsGoFirst() {
    PdfWorkerPool pool({}, 1);
    QStringList finished;
    QList<QFuture<void>> done;
    const auto submit = [&](const QString& name, PdfWorkerPool::Priority priority) {
        // With Launch::Sync the continuation runs as part of finishing the request, not queued
        // elsewhere, so the names are recorded in the order the answers arrive. The name is copied
        // because the continuation outlives this call.
        done.append(pool.submit(PdfWorkerRequest::measure(_good), priority)
                        .then(QtFuture::Launch::Sync,
                              [&finished, name](const PdfWorkerReply&) { finished.append(name); }));
    };
    // The first batch request goes to the idle worker at once; the rest wait behind the preview's.
    submit(QStringLiteral("batch 1"), PdfWorkerPool::Priority::Batch);
    submit(QStringLiteral("batch 2"), PdfWorkerPool::Priority::Batch);
    submit(QStringLiteral("batch 3"), PdfWorkerPool::Priority::Batch);
    submit(QStringLiteral("preview"), PdfWorkerPool::Priority::Interactive);
    // Waiting for every continuation also keeps finished alive for as long as they write to it by
    // reference.
    for (const QFuture<void>& future : std::as_const(done))
        blockingWait(future);
    // The preview was submitted last but overtakes batch 2 and batch 3, which keep their order
    // between themselves. Batch 1 was already with the only worker and is not interrupted.
    QCOMPARE(finished, (QStringList{"batch 1", "preview", "batch 2", "batch 3"}));
}

int main(int argc, char** argv) {
    // Declared before the test object, so the application still exists when that object is
    // destroyed.
    QGuiApplication app(argc, argv);
    TestPdfWorkers test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pdf_workers.moc"

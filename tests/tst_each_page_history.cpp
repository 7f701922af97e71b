#include "async/BlockingWait.h"
#include "history/HistoryStore.h"
#include "history/RunHistory.h"
#include "home/LogModel.h"
#include "home/PrintedBefore.h"
#include "imposition/PdfProcessingService.h"
#include "invoices/Money.h"
#include "support/InvoicePdf.h"
#include "support/TestPdf.h"
#include "workers/PdfWorkerPool.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tessavo;
using namespace tessavo::testing;

Q_DECLARE_METATYPE(tessavo::SheetMode)

namespace {

const QString digitalQr = QStringLiteral("01,32,,24312000000055555555,88.00,20240301,,E5F6");
const QString classicQr =
    QStringLiteral("01,04,031001900111,12345678,283.02,20191210,12345678901234567890,A1B2");
const QString otherQr = QStringLiteral("01,32,,24312000000099999999,50.00,20240801,,A0A0");

// Two invoices in one file: a digital one whose words are outlines (its QR alone tells it), then a
// classic one with its text.
QByteArray twoInvoices() {
    return invoicePdf({InvoicePage{digitalQr, digitalInvoiceLines(), InvoiceWords::Outlines},
                       InvoicePage{classicQr, classicInvoiceLines(), InvoiceWords::Text}});
}

// An invoice as "file|number key|total with tax", the total empty when unknown.
QString described(const QString& path, const QString& key, const InvoiceFields& fields) {
    return QFileInfo(path).fileName() + QLatin1Char('|') + key + QLatin1Char('|') +
           (fields.totalFen ? Money::plain(*fields.totalFen) : QString());
}

} // namespace

// Runs that place each page of a file as an invoice of its own, through the real workers into a real
// SQLite history: each page is recorded as the invoice it is, and known again as such.
class TestEachPageHistory : public QObject {
    Q_OBJECT

private slots:
    void init();
    void eachPageIsRecordedAsItsOwnInvoice_data();
    void eachPageIsRecordedAsItsOwnInvoice();
    void printedPagesAreKnownAgain();

private:
    QString write(const QString& name, const QByteArray& bytes) const;
    QueuedFilePtr queued(const QString& path, bool identified);
    // Places `files` with `options` and records every batch as printed, as a run does.
    void printRun(const QList<QueuedFilePtr>& files, const SheetOptions& options);

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<HistoryStore> _store;
    PdfWorkerPool _pool;
    PdfProcessingService _service{_pool, PdfSheetWriter::IdMode::Static};
};

void TestEachPageHistory::init() {
    _store.reset();
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
    _store = std::make_unique<HistoryStore>(_dir->filePath(QStringLiteral("history.sqlite")));
}

QString TestEachPageHistory::write(const QString& name, const QByteArray& bytes) const {
    const QString path = _dir->filePath(name);
    writeFile(path, bytes);
    return path;
}

QueuedFilePtr TestEachPageHistory::queued(const QString& path, bool identified) {
    return makeQueuedFile(path, identified ? blockingWait(InvoiceIdentity::ofFile(_pool, path))
                                           : InvoiceIdentity());
}

void TestEachPageHistory::printRun(const QList<QueuedFilePtr>& files, const SheetOptions& options) {
    QList<QList<PdfProcessingService::PlacedFile>> batches;
    const PdfProcessingService::BatchCallback onBatch =
        [&batches](const QByteArray&, qsizetype, const QList<PdfProcessingService::PlacedFile>& placed) {
            batches.append(placed);
        };
    blockingWait(_service.batchProcessFiles(files, 2, {}, onBatch, options));
    QString problem;
    RunHistory history(*_store, [&problem](const QString& text) { problem = text; });
    blockingWait(history.begin(RunMode::Print, QStringLiteral("office")));
    for (qsizetype i = 0; i < batches.size(); ++i)
        blockingWait(history.record(InvoiceOutcome::Printed, QString(), QStringLiteral("批次_%1").arg(i + 1),
                                    batches[i]));
    blockingWait(history.finish());
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestEachPageHistory::eachPageIsRecordedAsItsOwnInvoice_data() {
    QTest::addColumn<SheetMode>("mode");
    QTest::addColumn<bool>("pack");
    QTest::addColumn<bool>("identified"); // the intake read the files before the run
    for (const SheetMode mode : {SheetMode::Raster, SheetMode::Vector}) {
        const char* name = mode == SheetMode::Vector ? "vector" : "raster";
        QTest::addRow("%s, read by the intake", name) << mode << false << true;
        QTest::addRow("%s, not read before the run", name) << mode << false << false;
        QTest::addRow("%s, packed", name) << mode << true << true;
    }
}

void TestEachPageHistory::eachPageIsRecordedAsItsOwnInvoice() {
    QFETCH(SheetMode, mode);
    QFETCH(bool, pack);
    QFETCH(bool, identified);
    const QString two = write(QStringLiteral("two invoices.pdf"), twoInvoices());
    const QString one = write(QStringLiteral("one.pdf"), invoicePdf(otherQr, {}));
    printRun({queued(two, identified), queued(one, identified)},
             SheetOptions{.mode = mode, .multiPage = MultiPageMode::EachPageAnInvoice, .pack = pack});

    QList<InvoiceRecord> records = blockingWait(_store->invoices({}));
    std::reverse(records.begin(), records.end()); // as placed
    QStringList invoices;
    for (const InvoiceRecord& record : records) {
        invoices.append(described(record.file.filePath, record.file.invoiceNumber, record.file.fields));
        // The pages of a file share its content's hash: the same bytes printed.
        QCOMPARE(record.file.sha256, blockingWait(ContentHash::ofFile(record.file.filePath)));
    }
    QCOMPARE(invoices, (QStringList{"two invoices.pdf|24312000000055555555|88.00",
                                    "two invoices.pdf|031001900111:12345678|300.00",
                                    "one.pdf|24312000000099999999|50.00"}));
    QCOMPARE(records[1].file.fields.sellerName, QStringLiteral("北京样本餐饮有限公司"));
}

// A page printed once is that invoice printed, whichever file brings it again; a file is still known by
// its bytes.
void TestEachPageHistory::printedPagesAreKnownAgain() {
    const QString two = write(QStringLiteral("two invoices.pdf"), twoInvoices());
    printRun({queued(two, true)}, SheetOptions{.multiPage = MultiPageMode::EachPageAnInvoice});

    struct Case {
        QString name;
        QByteArray bytes;
        bool printed;
    };
    const QList<Case> cases{
        {QStringLiteral("same file again.pdf"), twoInvoices(), true},
        // The second page's invoice saved on its own: other bytes, its number on page 1.
        {QStringLiteral("second page alone.pdf"), invoicePdf(classicQr, classicInvoiceLines()), true},
        {QStringLiteral("first page alone.pdf"),
         invoicePdf(digitalQr, digitalInvoiceLines(), InvoiceWords::Outlines), true},
        {QStringLiteral("another invoice.pdf"), invoicePdf(otherQr, {}), false},
    };
    QList<QueuedFilePtr> files;
    for (const Case& c : cases)
        files.append(queued(write(c.name, c.bytes), true));
    LogModel log;
    PrintedBefore printedBefore(std::shared_ptr<HistoryStore>(_store.get(), [](HistoryStore*) {}), log);
    blockingWait(printedBefore.refresh(files));
    QVERIFY(printedBefore.problem().isEmpty());
    for (qsizetype i = 0; i < cases.size(); ++i)
        QVERIFY2(printedBefore.printedAt(*files[i]).isValid() == cases[i].printed, qPrintable(cases[i].name));
}

QTEST_MAIN(TestEachPageHistory)
#include "tst_each_page_history.moc"

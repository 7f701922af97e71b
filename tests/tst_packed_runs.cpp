#include "async/BlockingWait.h"
#include "engine/InvoicePages.h"
#include "geometry/A4.h"
#include "home/RunPlan.h"
#include "imposition/PdfProcessingService.h"
#include "support/BatchReader.h"
#include "support/TestPdf.h"
#include "workers/PdfWorkerPool.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace tessavo;
using namespace tessavo::testing;

Q_DECLARE_METATYPE(tessavo::SheetMode)

namespace {

constexpr double eps = 1e-3;

// "T1.pdf:241x156" or "M.pdf:241x156+244x156" (a page each); every page of a table has a size of its
// own, so that a piece on a sheet tells which page it is.
struct TestFile {
    QString name;
    QList<TestPage> pages;
};

TestFile parseFile(const QString& description) {
    const qsizetype colon = description.lastIndexOf(QLatin1Char(':'));
    TestFile file{description.left(colon), {}};
    for (const QString& shape : description.mid(colon + 1).split(QLatin1Char('+'))) {
        const QStringList numbers = shape.split(QLatin1Char('x'));
        file.pages.append(TestPage{numbers.at(0).toDouble(), numbers.at(1).toDouble()});
    }
    return file;
}

QString sizeKey(double width, double height) {
    return QStringLiteral("%1x%2").arg(qRound(width)).arg(qRound(height));
}

// Whether `b` comes after `a` as a sheet is read: a later sheet, or lower down, or level and further right.
bool readsAfter(std::pair<int, Box> a, std::pair<int, Box> b) {
    if (a.first != b.first)
        return a.first < b.first;
    return b.second.top > a.second.top + eps ||
           (std::abs(b.second.top - a.second.top) <= eps && b.second.left > a.second.left);
}

bool apart(const Box& a, const Box& b) {
    return a.left + a.width <= b.left + eps || b.left + b.width <= a.left + eps ||
           a.top + a.height <= b.top + eps || b.top + b.height <= a.top + eps;
}

} // namespace

// Runs with packed sheets ("紧凑排版"), read back from their batches with qpdf: the pieces and sheets the
// log announces, each small page at its own size, and as many sheets and batches as the plan line said.
class TestPackedRuns : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void packsAsPlanned_data();
    void packsAsPlanned();

private:
    std::unique_ptr<QTemporaryDir> _dir;
    QString _previousDir;
    PdfWorkerPool _pool;
    PdfProcessingService _service{_pool, PdfSheetWriter::IdMode::Static};
};

void TestPackedRuns::init() {
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
    _previousDir = QDir::currentPath();
    QDir::setCurrent(_dir->path());
}

void TestPackedRuns::cleanup() {
    QDir::setCurrent(_previousDir);
    _dir.reset();
}

void TestPackedRuns::packsAsPlanned_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<SheetMode>("mode");
    QTest::addColumn<bool>("turn");
    QTest::addColumn<bool>("eachPage"); // every page of a multi-page file is an invoice
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QStringList>("log");
    // Batches split by "||", sheets by "|", the pieces of a sheet by "/"; "*" marks a piece drawn at the
    // fit rule rather than at its size.
    QTest::addColumn<QString>("batches");

    // 85 x 55 mm tickets (241 x 156 pt), two across and five down, a point apart in width.
    QStringList tickets;
    QStringList ticketNames;
    for (int i = 1; i <= 12; ++i) {
        tickets.append(QStringLiteral("T%1.pdf:%2x156").arg(i, 2, 10, QLatin1Char('0')).arg(240 + i));
        ticketNames.append(QStringLiteral("T%1.pdf").arg(i, 2, 10, QLatin1Char('0')));
    }
    const QString firstTen = ticketNames.mid(0, 10).join(QLatin1Char('/'));
    QTest::addRow("12 tickets, a batch per sheet")
        << tickets << SheetMode::Raster << false << false << qint64(1)
        << QStringList{"拼版: " + ticketNames.mid(0, 10).join(" + "), "拼版: T11.pdf + T12.pdf"}
        << firstTen + "||T11.pdf/T12.pdf";

    // A receipt (57 x 100 mm) starts a taller row under the first ticket; the VAT invoice (210 x 140
    // mm) is wider than what is left and starts a sheet; the next ticket moves forward beside the
    // first, the A4 page gets a sheet alone at the fit rule, and the last ticket goes beside the receipt.
    const QStringList mixed{"T1.pdf:241x156", "R1.pdf:162x283", "V.pdf:595x397",        "T2.pdf:242x156",
                            "A.pdf:595x842",  "T3.pdf:243x156", "M.pdf:300x400+301x400"};
    for (const SheetMode mode : {SheetMode::Raster, SheetMode::Vector}) {
        QTest::addRow("tickets, a receipt, a VAT invoice, an A4 page, %s",
                      mode == SheetMode::Vector ? "vector" : "raster")
            << mixed << mode << false << false << qint64(5)
            << QStringList{"跳过: M.pdf (页数: 2, 非发票文件)", "拼版: T1.pdf + R1.pdf + T2.pdf + T3.pdf",
                           "拼版: V.pdf", "直通: A.pdf"}
            << QStringLiteral("T1.pdf/R1.pdf/T2.pdf/T3.pdf|V.pdf|A.pdf*");
    }

    // 80 x 200 mm receipts fit a half only turned: three to a sheet, one under the other.
    QTest::addRow("long receipts, turning")
        << QStringList{"L1.pdf:227x567", "L2.pdf:228x567", "L3.pdf:229x567", "L4.pdf:230x567"}
        << SheetMode::Raster << true << false << qint64(5)
        << QStringList{"拼版: L1.pdf + L2.pdf + L3.pdf", "拼版: L4.pdf"}
        << QStringLiteral("L1.pdf/L2.pdf/L3.pdf|L4.pdf");

    // The second page of M would fit beside the first ticket, ahead of the first page: it goes after it.
    QTest::addRow("pages of a file keep their order")
        << QStringList{"T1.pdf:241x156", "M.pdf:300x400+200x100", "T2.pdf:242x156"} << SheetMode::Raster
        << false << true << qint64(5) << QStringList{"拼版: T1.pdf + M.pdf 第 1 页 + M.pdf 第 2 页 + T2.pdf"}
        << QStringLiteral("T1.pdf/M.pdf 第 1 页/M.pdf 第 2 页/T2.pdf");
}

void TestPackedRuns::packsAsPlanned() {
    QFETCH(QStringList, files);
    QFETCH(SheetMode, mode);
    QFETCH(bool, turn);
    QFETCH(bool, eachPage);
    QFETCH(qint64, limit);
    QFETCH(QStringList, log);
    QFETCH(QString, batches);

    SheetOptions options;
    options.pack = true;
    options.mode = mode;
    options.turnPages = turn;
    if (eachPage)
        options.multiPage = MultiPageMode::EachPageAnInvoice;
    QHash<QString, QString> nameBySize;
    QHash<QString, QSizeF> sizeByName;
    QList<QueuedFilePtr> queue;
    QList<FileCheck> checks;
    for (const QString& description : files) {
        const TestFile file = parseFile(description);
        writeFile(file.name, makePdf(file.pages));
        queue.append(makeQueuedFile(file.name));
        FileMeasurement measurement;
        measurement.done = true;
        for (qsizetype i = 0; i < file.pages.size(); ++i) {
            const TestPage& page = file.pages.at(i);
            const QString name = invoicePageName(file.name, i, file.pages.size());
            nameBySize.insert(sizeKey(page.width, page.height), name);
            sizeByName.insert(name, QSizeF(page.width, page.height));
            measurement.pageSizes.append(QSizeF(page.width, page.height));
        }
        checks.append(FileCheck::of(measurement, file.name, options));
    }

    QStringList lines;
    const LogCallback onLog = [&lines](const QString& line) { lines.append(line); };
    const QList<QByteArray> result = blockingWait(_service.batchProcessFiles(queue, limit, onLog, options));
    QCOMPARE(lines, log);

    QStringList described;
    qsizetype sheetCount = 0;
    QHash<QString, std::pair<int, Box>> placedAt; // by name: the sheet and the box
    for (const QByteArray& bytes : result) {
        const ReadBatch batch = readBatch(bytes);
        QVERIFY(batch.pages.size() <= limit);
        QStringList sheets;
        for (const ReadPage& page : batch.pages) {
            ++sheetCount;
            QStringList names;
            QList<Box> boxes;
            for (const PlacedImage& placed : page.images) {
                // A render is twice its page's size in pixels; a vector page's form shows its page.
                const QString name =
                    placed.form
                        ? nameBySize.value(sizeKey(placed.formBBox.at(2), placed.formBBox.at(3)))
                        : nameBySize.value(sizeKey(placed.pixelWidth / 2.0, placed.pixelHeight / 2.0));
                QVERIFY2(!name.isEmpty(), qPrintable(sizeKey(placed.pixelWidth, placed.pixelHeight)));
                QCOMPARE(placed.form, mode == SheetMode::Vector);
                const QSizeF size = sizeByName.value(name);
                // A quarter turn shows in the cm: its first row no longer runs along x.
                const bool turned = placed.matrix.at(1) != 0;
                const QSizeF drawn = turned ? size.transposed() : size;
                const bool actual = std::abs(placed.box.width - drawn.width()) < eps &&
                                    std::abs(placed.box.height - drawn.height()) < eps;
                names.append(actual ? name : name + QLatin1Char('*'));
                QVERIFY(placed.box.left >= -eps && placed.box.top >= -eps &&
                        placed.box.left + placed.box.width <= a4::width + eps &&
                        placed.box.top + placed.box.height <= a4::height + eps);
                for (const Box& other : boxes)
                    QVERIFY2(apart(placed.box, other), qPrintable(name));
                boxes.append(placed.box);
                placedAt.insert(name, {int(sheetCount), placed.box});
            }
            sheets.append(names.join(QLatin1Char('/')));
        }
        described.append(sheets.join(QLatin1Char('|')));
    }
    QCOMPARE(described.join(QStringLiteral("||")), batches);
    for (const QString& description : files) {
        const TestFile file = parseFile(description);
        for (qsizetype i = 1; i < file.pages.size() && eachPage; ++i)
            QVERIFY2(readsAfter(placedAt.value(invoicePageName(file.name, i - 1, file.pages.size())),
                                placedAt.value(invoicePageName(file.name, i, file.pages.size()))),
                     qPrintable(file.name));
    }

    // The plan line counts the sheets and batches the run made.
    const RunPlan plan = RunPlan::of(checks, limit, options);
    QCOMPARE(plan.sheets, sheetCount);
    QCOMPARE(plan.batches, result.size());
}

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    TestPackedRuns test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_packed_runs.moc"

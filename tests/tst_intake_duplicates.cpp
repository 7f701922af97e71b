#include "async/BlockingWait.h"
#include "intake/FileIntake.h"
#include "invoices/ContentHash.h"
#include "support/TestPdf.h"
#include "workers/PdfWorkerPool.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tessavo;
using namespace tessavo::testing;

namespace {

const QString digital = QStringLiteral("24312000000012345678");
const QString classicCode = QStringLiteral("031001900111");

// Page 1's words of a test invoice.
QString digitalWords(const QString& number) {
    return QStringLiteral("电子发票（普通发票） 发票号码: ") + number +
           QStringLiteral(" 开票日期: 2024年12月10日");
}
QString classicWords(const QString& code, const QString& number) {
    return QStringLiteral("增值税电子普通发票 发票代码: ") + code + QStringLiteral(" 发票号码: ") + number;
}

} // namespace

// The one intake with its duplicate check on (the window's and tessavo-impose's): real PDFs that carry
// the invoice texts, read by real workers.
class TestIntakeDuplicates : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void secondFile_data();
    void secondFile();
    void checksTheListAsItIsWhenTheFileIsReached();

private:
    QTemporaryDir _dir;
    PdfWorkerPool _pool;
};

void TestIntakeDuplicates::initTestCase() {
    QVERIFY(_dir.isValid());
}

void TestIntakeDuplicates::secondFile_data() {
    QTest::addColumn<QString>("firstWords");
    QTest::addColumn<QString>("secondWords"); // "same bytes": a copy of the first file
    QTest::addColumn<QString>("firstNumber"); // as the intake keeps it with the first file
    QTest::addColumn<QString>("line");        // the duplicate's line; empty: the second file is added

    QTest::addRow("same bytes under another name")
        << digitalWords(digital) << "same bytes" << digital << "重复: b.pdf 与 a.pdf 内容相同，已跳过";
    QTest::addRow("digital number, other bytes")
        << digitalWords(digital) << digitalWords(digital) + QStringLiteral(" 备注: 重新下载") << digital
        << "重复: b.pdf 与 a.pdf 发票号码相同 (24312000000012345678)，已跳过";
    QTest::addRow("classic code and number, other bytes")
        << classicWords(classicCode, "12345678")
        << classicWords(classicCode, "12345678") + QStringLiteral(" 校验码") << classicCode + ":12345678"
        << "重复: b.pdf 与 a.pdf 发票号码相同 (031001900111:12345678)，已跳过";
    QTest::addRow("classic number under another code")
        << classicWords(classicCode, "12345678") << classicWords("031001900222", "12345678")
        << classicCode + ":12345678" << QString();
    QTest::addRow("other digital number")
        << digitalWords(digital) << digitalWords("24312000000087654321") << digital << QString();
    QTest::addRow("no number, other bytes") << "餐饮收据 金额 88.00"
                                            << "餐饮收据 金额 99.00" << QString() << QString();
    QTest::addRow("no number, same bytes")
        << "餐饮收据 金额 88.00"
        << "same bytes" << QString() << "重复: b.pdf 与 a.pdf 内容相同，已跳过";
    QTest::addRow("not a PDF, same bytes")
        << ""
        << "same bytes" << QString() << "重复: b.pdf 与 a.pdf 内容相同，已跳过";
}

void TestIntakeDuplicates::secondFile() {
    QFETCH(QString, firstWords);
    QFETCH(QString, secondWords);
    QFETCH(QString, firstNumber);
    QFETCH(QString, line);

    const QString folder = _dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
    const QByteArray first =
        firstWords.isEmpty() ? QByteArray("%PDF-1.7 not really") : makeInvoicePdf({300, 400}, firstWords);
    const QByteArray second =
        secondWords == QLatin1String("same bytes") ? first : makeInvoicePdf({300, 400}, secondWords);
    writeFile(folder + "/a.pdf", first);
    writeFile(folder + "/b.pdf", second);

    QList<QueuedFilePtr> files;
    QStringList lines;
    FileIntake intake(files, {.identifyWith = &_pool}, [&lines](const QString& l) { lines.append(l); });
    const FileIntake::Counts counts = blockingWait(intake.take({folder + "/a.pdf", folder + "/b.pdf"}));

    QCOMPARE(lines, line.isEmpty() ? QStringList() : QStringList{line});
    QCOMPARE(counts.added, line.isEmpty() ? 2 : 1);
    QCOMPARE(counts.duplicates, line.isEmpty() ? 0 : 1);
    // The summary counts the skipped file as not added.
    QCOMPARE(FileIntake::summary(counts, files.size(), 100).join('|'),
             line.isEmpty() ? QStringLiteral("已添加 2 个新文件 (总计: 2 个)")
                            : QStringLiteral("已添加 1 个新文件 (总计: 1 个)|跳过 1 个重复文件"));
    // What the intake found stays with the file, for the history.
    QCOMPARE(files.first()->identity().sha256, blockingWait(ContentHash::ofFile(folder + "/a.pdf")));
    QCOMPARE(files.first()->identity().invoiceNumber, firstNumber);
}

void TestIntakeDuplicates::checksTheListAsItIsWhenTheFileIsReached() {
    // The first copy left the list before the second came: nothing repeats any more.
    const QString folder = _dir.filePath(QStringLiteral("removed"));
    const QByteArray bytes = makeInvoicePdf({300, 400}, digitalWords(digital));
    writeFile(folder + "/a.pdf", bytes);
    writeFile(folder + "/b.pdf", bytes);
    QList<QueuedFilePtr> files;
    QStringList lines;
    FileIntake intake(files, {.identifyWith = &_pool}, [&lines](const QString& l) { lines.append(l); });
    QCOMPARE(blockingWait(intake.take({folder + "/a.pdf"})).added, 1);
    files.clear();
    QCOMPARE(blockingWait(intake.take({folder + "/b.pdf"})).added, 1);
    QVERIFY(lines.isEmpty());
    QCOMPARE(files.size(), 1);
    QCOMPARE(files.first()->identity().invoiceNumber, digital);

    // Another file took the first one's place, as large a list as before: the new file is what repeats.
    writeFile(folder + "/c.pdf", makeInvoicePdf({300, 400}, classicWords(classicCode, QStringLiteral("12345678"))));
    files.replace(0, makeQueuedFile(folder + "/other.pdf", blockingWait(InvoiceIdentity::ofFile(_pool, folder + "/c.pdf"))));
    writeFile(folder + "/d.pdf", readFile(folder + "/c.pdf"));
    QCOMPARE(blockingWait(intake.take({folder + "/d.pdf"})).duplicates, 1);
    QCOMPARE(lines, QStringList{QStringLiteral("重复: d.pdf 与 other.pdf 内容相同，已跳过")});
}

QTEST_MAIN(TestIntakeDuplicates)
#include "tst_intake_duplicates.moc"

#include "export/CsvWriter.h"

#include <QTest>

using namespace tessavo;

class TestCsvWriter : public QObject {
    Q_OBJECT

private slots:
    void fields_data();
    void fields();
    void documentStartsWithByteOrderMark();
};

void TestCsvWriter::fields_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("written");

    QTest::addRow("plain") << "批次_1"
                           << "批次_1";
    QTest::addRow("comma, quoted") << "office, 2F"
                                   << "\"office, 2F\"";
    QTest::addRow("quotes doubled") << "发票 \"一\".pdf"
                                    << "\"发票 \"\"一\"\".pdf\"";
    QTest::addRow("line break kept, quoted") << "line\r\nbreak"
                                             << "\"line\r\nbreak\"";
    // A printer the print system accepts under any name: a spreadsheet must read the name, not run it.
    QTest::addRow("formula") << "=1+1"
                             << "'=1+1";
    QTest::addRow("formula with a comma") << "=SUM(A1,A2)"
                                          << "\"'=SUM(A1,A2)\"";
    QTest::addRow("at sign") << "@A1"
                             << "'@A1";
    QTest::addRow("plus") << "+cmd"
                          << "'+cmd";
    QTest::addRow("minus") << "-2+3"
                           << "'-2+3";
    QTest::addRow("leading tab") << "\tx"
                                 << "'\tx";
    QTest::addRow("leading carriage return") << "\rx"
                                             << "\"'\rx\"";
    QTest::addRow("negative number stays a number") << "-12.50"
                                                    << "-12.50";
    QTest::addRow("sign inside") << "a=b"
                                 << "a=b";
    // Escape sequences reach a terminal that shows the file: written where they can be seen instead.
    QTest::addRow("escape sequence") << "pr\x1b[31mnt"
                                     << "pr\\x1B[31mnt";
    QTest::addRow("C1 control and DEL") << QString(QChar(0x9b)) + QChar(0x7f) << "\\x9B\\x7F";
    QTest::addRow("empty") << ""
                           << "";
}

void TestCsvWriter::fields() {
    QFETCH(QString, value);
    QFETCH(QString, written);
    QCOMPARE(CsvWriter::field(value), written);
}

void TestCsvWriter::documentStartsWithByteOrderMark() {
    QCOMPARE(CsvWriter::document({{"a", "=b"}, {"c"}}), QByteArray("\xEF\xBB\xBF"
                                                                   "a,'=b\r\nc\r\n"));
}

QTEST_GUILESS_MAIN(TestCsvWriter)
#include "tst_csv_writer.moc"

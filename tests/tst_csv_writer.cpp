#include "export/CsvWriter.h"

#include <QTest>

using namespace tessavo;

class TestCsvWriter : public QObject {
    Q_OBJECT

private slots:
    void fields_data();
    void fields();
    void textFields_data();
    void textFields();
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

// Identifiers a spreadsheet would turn into numbers stay text, every digit; anything else is written as
// field() writes it, so that no other formula gets in.
void TestCsvWriter::textFields_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("written");

    QTest::addRow("20-digit number") << "19481025325989666115"
                                     << "\"=\"\"19481025325989666115\"\"\"";
    QTest::addRow("code with a leading zero") << "031001900111"
                                              << "\"=\"\"031001900111\"\"\"";
    QTest::addRow("tax id, digits and letters") << "91310000MA1K00001X"
                                                << "\"=\"\"91310000MA1K00001X\"\"\"";
    QTest::addRow("digits and an exponent") << "12E5"
                                            << "\"=\"\"12E5\"\"\"";
    QTest::addRow("letters first: never a number") << "MA1K"
                                                   << "MA1K";
    QTest::addRow("a formula stays disarmed") << "1\"),HYPERLINK(\"x"
                                              << "\"1\"\"),HYPERLINK(\"\"x\"";
    QTest::addRow("leading sign") << "-1+2"
                                  << "'-1+2";
    QTest::addRow("empty") << ""
                           << "";
}

void TestCsvWriter::textFields() {
    QFETCH(QString, value);
    QFETCH(QString, written);
    QCOMPARE(CsvWriter::textField(value), written);
}

void TestCsvWriter::documentStartsWithByteOrderMark() {
    QCOMPARE(CsvWriter::document({{"a", "=b"}, {"c"}}), QByteArray("\xEF\xBB\xBF"
                                                                   "a,'=b\r\nc\r\n"));
    // Only the columns named are written as text.
    QCOMPARE(CsvWriter::document({{"号码", "金额"}, {"031001900111", "300.00"}, {"0123", "0123"}}, {0}),
             QByteArray("\xEF\xBB\xBF") + QStringLiteral("号码,金额\r\n\"=\"\"031001900111\"\"\",300.00\r\n"
                                                         "\"=\"\"0123\"\"\",0123\r\n")
                                              .toUtf8());
}

QTEST_GUILESS_MAIN(TestCsvWriter)
#include "tst_csv_writer.moc"

/*
 * Feeds text with control and direction characters to visibleText, hasHiddenControls and
 * formatLogLine, and compares the results with exact strings. Each _data slot fills the table
 * whose rows Qt Test passes, one at a time, to the slot of the same name without the suffix. The
 * first pair covers the replacement itself, the second how a log line applies it after the time
 * stamp.
 */
#include "log/LogLine.h"
#include "log/VisibleText.h"

#include <QTest>

using namespace tessavo;

class TestVisibleText : public QObject {
    Q_OBJECT

private slots:
    void shownVisibly_data();
    void shownVisibly();
    void logLineKeepsItsLeadingBreaksOnly_data();
    void logLineKeepsItsLeadingBreaksOnly();
};

void TestVisibleText::shownVisibly_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    QTest::addRow("plain Chinese name") << QStringLiteral("发票 01.pdf") << QStringLiteral("发票 01.pdf");
    QTest::addRow("a forged log line") << QStringLiteral("a.pdf\n[16:00:00] ✓ 打印成功: 批次_9")
                                       << QStringLiteral("a.pdf␊[16:00:00] ✓ 打印成功: 批次_9");
    QTest::addRow("carriage return over the line") << QStringLiteral("a\rb") << QStringLiteral("a␍b");
    QTest::addRow("terminal colour sequence")
        << QStringLiteral("\x1b[31mred.pdf") << QStringLiteral("␛[31mred.pdf");
    QTest::addRow("NUL and DEL") << QString(QStringLiteral("a") + QChar(0) + QChar(0x7f))
                                 << QStringLiteral("a␀␡");
    // The character is joined on as a QChar because a hex escape in a literal takes every hex
    // digit that follows: "\x9b2J" would be U+09B2 and "J".
    QTest::addRow("C1 control sequence introducer")
        << QString(QChar(0x9b) + QStringLiteral("2J")) << QStringLiteral("\\x9b2J");
    QTest::addRow("right-to-left override")
        << QString(QStringLiteral("x") + QChar(0x202e) + QStringLiteral("fdp.exe"))
        << QStringLiteral("x\\u202efdp.exe");
    QTest::addRow("line separator") << QString(QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b"))
                                    << QStringLiteral("a\\u2028b");
    QTest::addRow("a tab stays") << QStringLiteral("a\tb") << QStringLiteral("a\tb");
}

void TestVisibleText::shownVisibly() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(visibleText(text), shown);
    // The two functions must agree: the check is true exactly when the replacement changes
    // something, so the tab row expects false.
    QCOMPARE(hasHiddenControls(text), text != shown);
    // What is shown shows the same again.
    QCOMPARE(visibleText(shown), shown);
}

void TestVisibleText::logLineKeepsItsLeadingBreaksOnly_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("line");

    QTest::addRow("a name with a line break")
        << QStringLiteral("缓冲: x\n[16:00:00] ✓ 打印成功: 批次_9.pdf (等待配对)")
        << QStringLiteral("[09:05:07] 缓冲: x␊[16:00:00] ✓ 打印成功: 批次_9.pdf (等待配对)");
    // A leading break is kept as a real one, but lands after the stamp and its space, not before
    // them.
    QTest::addRow("the blank line before a step stays")
        << QStringLiteral("\n打印批次 1/2") << QStringLiteral("[09:05:07] \n打印批次 1/2");
    QTest::addRow("an escape after the blank line")
        << QStringLiteral("\n直通: \x1b]0;x\x07.pdf") << QStringLiteral("[09:05:07] \n直通: ␛]0;x␇.pdf");
}

void TestVisibleText::logLineKeepsItsLeadingBreaksOnly() {
    QFETCH(QString, message);
    QFETCH(QString, line);
    // The 900 ms are cut off, not rounded up: the stamp reads 09:05:07, with hour and minute
    // padded to two digits.
    QCOMPARE(formatLogLine(QDateTime(QDate(2026, 12, 16), QTime(9, 5, 7, 900)), message), line);
}

QTEST_GUILESS_MAIN(TestVisibleText)
#include "tst_visible_text.moc"

/*
 * Checks how ConfigService reads its two numbers, max_file_count and batch_page_limit, from YAML
 * text, and where it looks for the file. Most tests go through applyText(), which feeds text
 * straight to the service, while places() and unreadableCopyIsNotSkipped() go through runInit(),
 * which lets it search the executable folder, the working folder and the packed copy. Both helpers
 * turn a run into an Outcome with the console lines, the error text and the final values, so that
 * a failing input can be compared like a good one. The data tables hold the YAML rules the reader
 * keeps, down to exact error positions.
 */
#include "config/ConfigService.h"
#include "protocol/AppError.h"

#include "async/BlockingWait.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace tessavo;

namespace {

// Both helpers fill in the two numbers after the call, also when it threw, so a test can see what
// a failed load left behind.
struct Outcome {
    QStringList console;
    QString error; // empty on success
    qint64 maxFileCount = -1;
    qint64 batchPageLimit = -1;
};

// The folder must already exist. A failed check marks the test as failed but returns only from
// this helper, not from the test that called it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

// Takes the sources by value because it puts its own console function in them. That function
// refers to the local outcome, which is declared before the service and so outlives it.
Outcome runInit(ConfigService::Sources sources) {
    Outcome outcome;
    sources.console = [&outcome](const QString& line) { outcome.console << line; };
    ConfigService config(std::move(sources));
    try {
        // init() is a coroutine; waiting here lets its exception arrive in this try block like
        // that of a plain call.
        blockingWait(config.init());
    } catch (...) {
        outcome.error = errorText(std::current_exception());
    }
    outcome.maxFileCount = config.maxFileCount;
    outcome.batchPageLimit = config.batchPageLimit;
    return outcome;
}

// The three places stay empty, as no file is looked for. The bytes are decoded here, before the
// service sees them, so faults in a file's encoding are tested through runInit() instead.
Outcome applyText(const QByteArray& text) {
    Outcome outcome;
    ConfigService config({{}, {}, {}, [&outcome](const QString& line) { outcome.console << line; }});
    try {
        config.applyText(QString::fromUtf8(text));
    } catch (...) {
        outcome.error = errorText(std::current_exception());
    }
    outcome.maxFileCount = config.maxFileCount;
    outcome.batchPageLimit = config.batchPageLimit;
    return outcome;
}

// Ends where the description of the type found begins; typeErrors() checks that part separately.
const QString typeErrorPrefix = QStringLiteral("Exception: 配置文件读取失败：");
const QString missingMax = QStringLiteral("Exception: 配置文件格式错误：缺少 max_file_count 字段");
const QString missingBatch = QStringLiteral("Exception: 配置文件格式错误：缺少 batch_page_limit 字段");

} // namespace

class TestConfigService : public QObject {
    Q_OBJECT

private slots:
    void values_data();
    void values();
    void typeErrors_data();
    void typeErrors();
    void missingKeys_data();
    void missingKeys();
    void syntaxErrors_data();
    void syntaxErrors();
    void places_data();
    void places();
    void unreadableCopyIsNotSkipped_data();
    void unreadableCopyIsNotSkipped();
    void hostileInputEndsInAnError_data();
    void hostileInputEndsInAnError();
};

void TestConfigService::values_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("maxFileCount");
    QTest::addColumn<qint64>("batchPageLimit");
    QTest::addColumn<QStringList>("console");

    // Gives the console lines in the order the service writes them: a note about clamping comes
    // before the loaded line of its own key, and max_file_count comes before batch_page_limit. For
    // example, loaded(10, 5, maxMin) is three lines, and the loaded line shows the clamped 10.
    const auto loaded = [](qint64 files, qint64 pages, QStringList maxClamp = {},
                           QStringList batchClamp = {}) {
        return maxClamp + QStringList{QStringLiteral("Config loaded: max_file_count = %1").arg(files)} +
               batchClamp + QStringList{QStringLiteral("Config loaded: batch_page_limit = %1").arg(pages)};
    };
    // The accepted ranges are 10 to 200 files and 1 to 20 pages. A value outside is moved to the
    // nearest bound and is not an error.
    const QStringList maxMin{QStringLiteral("Config: max_file_count clamped to minimum 10")};
    const QStringList maxMax{QStringLiteral("Config: max_file_count clamped to maximum 200")};
    const QStringList batchMin{QStringLiteral("Config: batch_page_limit clamped to minimum 1")};
    const QStringList batchMax{QStringLiteral("Config: batch_page_limit clamped to maximum 20")};

    QTest::addRow("defaults") << QByteArray("max_file_count: 100\nbatch_page_limit: 5\n") << 100LL << 5LL
                              << loaded(100, 5);
    QTest::addRow("max 5 clamps up") << QByteArray("max_file_count: 5\nbatch_page_limit: 5") << 10LL << 5LL
                                     << loaded(10, 5, maxMin);
    // A value equal to the bound must not produce a clamping note, here and in the rows for 200
    // and 20.
    QTest::addRow("max 10 on bound") << QByteArray("max_file_count: 10\nbatch_page_limit: 5") << 10LL << 5LL
                                     << loaded(10, 5);
    QTest::addRow("max 200 on bound")
        << QByteArray("max_file_count: 200\nbatch_page_limit: 5") << 200LL << 5LL << loaded(200, 5);
    QTest::addRow("max 1000 clamps down")
        << QByteArray("max_file_count: 1000\nbatch_page_limit: 5") << 200LL << 5LL << loaded(200, 5, maxMax);
    QTest::addRow("max -1") << QByteArray("max_file_count: -1\nbatch_page_limit: 5") << 10LL << 5LL
                            << loaded(10, 5, maxMin);
    QTest::addRow("batch 0 clamps up") << QByteArray("max_file_count: 100\nbatch_page_limit: 0") << 100LL
                                       << 1LL << loaded(100, 1, {}, batchMin);
    QTest::addRow("batch 20 on bound")
        << QByteArray("max_file_count: 100\nbatch_page_limit: 20") << 100LL << 20LL << loaded(100, 20);
    QTest::addRow("batch 21 clamps down") << QByteArray("max_file_count: 100\nbatch_page_limit: 21") << 100LL
                                          << 20LL << loaded(100, 20, {}, batchMax);
    // The keys stand in the opposite order in the text, yet the console lines keep theirs.
    QTest::addRow("both clamp") << QByteArray("batch_page_limit: 99\nmax_file_count: 1") << 10LL << 20LL
                                << loaded(10, 20, maxMin, batchMax);
    // 6 × 16 + 4 = 100.
    QTest::addRow("hex 0x64") << QByteArray("max_file_count: 0x64\nbatch_page_limit: 5") << 100LL << 5LL
                              << loaded(100, 5);
    // 1 × 8 + 7 = 15, with the octal prefix of YAML 1.2.
    QTest::addRow("octal 0o17") << QByteArray("max_file_count: 0o17\nbatch_page_limit: 5") << 15LL << 5LL
                                << loaded(15, 5);
    // YAML 1.1 would read this as octal 15. The reader follows YAML 1.2, where a leading zero
    // means nothing.
    QTest::addRow("017 is decimal") << QByteArray("max_file_count: 017\nbatch_page_limit: 5") << 17LL << 5LL
                                    << loaded(17, 5);
    QTest::addRow("+12") << QByteArray("max_file_count: +12\nbatch_page_limit: 5") << 12LL << 5LL
                         << loaded(12, 5);
    // The largest value that still fits. It is read exactly and then clamped; one more is a type
    // error, as typeErrors_data() shows.
    QTest::addRow("int64 max clamps")
        << QByteArray("max_file_count: 9223372036854775807\nbatch_page_limit: 5") << 200LL << 5LL
        << loaded(200, 5, maxMax);
    QTest::addRow("int64 min clamps")
        << QByteArray("max_file_count: -9223372036854775808\nbatch_page_limit: 5") << 10LL << 5LL
        << loaded(10, 5, maxMin);
    // The key in capitals at the end is a different key, so it neither counts as a duplicate nor
    // replaces 50 with 1.
    QTest::addRow("extra keys ignored")
        << QByteArray(
               "title: x\nmax_file_count: 50\nnested: {a: [1, 2]}\nbatch_page_limit: 3\nMAX_FILE_COUNT: 1")
        << 50LL << 3LL << loaded(50, 3);
    QTest::addRow("flow mapping") << QByteArray("{max_file_count: 30, batch_page_limit: 2}") << 30LL << 2LL
                                  << loaded(30, 2);
    // The alias stands for the anchored number and keeps its integer type.
    QTest::addRow("alias") << QByteArray("base: &n 30\nmax_file_count: *n\nbatch_page_limit: 2") << 30LL
                           << 2LL << loaded(30, 2);
    QTest::addRow("byte order mark") << QByteArray("\xEF\xBB\xBFmax_file_count: 30\nbatch_page_limit: 2")
                                     << 30LL << 2LL << loaded(30, 2);
    QTest::addRow("one explicit document")
        << QByteArray("---\nmax_file_count: 30\nbatch_page_limit: 2\n...\n") << 30LL << 2LL << loaded(30, 2);
    // addRow() takes a printf format, so the percent sign in a row's name is doubled.
    QTest::addRow("%%YAML 1.2") << QByteArray("%YAML 1.2\n---\nmax_file_count: 30\nbatch_page_limit: 2\n")
                                << 30LL << 2LL << loaded(30, 2);
    // A later minor version is still read; a different major version is refused, as
    // syntaxErrors_data() shows.
    QTest::addRow("%%YAML 1.3 read as 1.2")
        << QByteArray("# settings\n%YAML 1.3\n---\nmax_file_count: 30\nbatch_page_limit: 2\n") << 30LL << 2LL
        << loaded(30, 2);
    QTest::addRow("unknown directive ignored")
        << QByteArray(
               "%FOO bar\n%TAG !e! tag:example.com,2000:\n---\nmax_file_count: 30\nbatch_page_limit: 2\n")
        << 30LL << 2LL << loaded(30, 2);
    // The tag decides the type. Without it a quoted number is a string and fails.
    QTest::addRow("!!int on a quoted number")
        << QByteArray("max_file_count: !!int \"30\"\nbatch_page_limit: 2") << 30LL << 2LL << loaded(30, 2);
    // The list contains itself, so code that followed aliases without a limit would never finish.
    // The key is not one the service needs, and the load succeeds.
    QTest::addRow("alias inside its own anchor")
        << QByteArray("loop: &a [*a]\nmax_file_count: 30\nbatch_page_limit: 2") << 30LL << 2LL
        << loaded(30, 2);
}

// QTEST compares with the column of the given name in the current row.
void TestConfigService::values() {
    QFETCH(QByteArray, text);
    const Outcome outcome = applyText(text);
    QCOMPARE(outcome.error, QString());
    QTEST(outcome.maxFileCount, "maxFileCount");
    QTEST(outcome.batchPageLimit, "batchPageLimit");
    QTEST(outcome.console, "console");
}

void TestConfigService::typeErrors_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("typeName");
    // Shows how far loading got: 0 when max_file_count itself is the wrong type.
    QTest::addColumn<int>("consoleLines"); // written before the failing value

    QTest::addRow("quoted 100") << QByteArray("max_file_count: \"100\"\nbatch_page_limit: 5") << "str" << 0;
    QTest::addRow("single quoted") << QByteArray("max_file_count: '100'\nbatch_page_limit: 5") << "str" << 0;
    // A number with a fraction or an exponent is refused even when its value is whole; it is not
    // converted.
    QTest::addRow("100.0") << QByteArray("max_file_count: 100.0\nbatch_page_limit: 5") << "float" << 0;
    QTest::addRow("1e3") << QByteArray("max_file_count: 1e3\nbatch_page_limit: 5") << "float" << 0;
    QTest::addRow("true") << QByteArray("max_file_count: true\nbatch_page_limit: 5") << "bool" << 0;
    QTest::addRow("null") << QByteArray("max_file_count: null\nbatch_page_limit: 5") << "null" << 0;
    // A key with nothing after it has the value null. It counts as present, so this is a type
    // error and not a missing key.
    QTest::addRow("empty") << QByteArray("max_file_count:\nbatch_page_limit: 5") << "null" << 0;
    QTest::addRow("list") << QByteArray("max_file_count: [1]\nbatch_page_limit: 5") << "seq" << 0;
    QTest::addRow("mapping") << QByteArray("max_file_count: {a: 1}\nbatch_page_limit: 5") << "map" << 0;
    QTest::addRow("word") << QByteArray("max_file_count: many\nbatch_page_limit: 5") << "str" << 0;
    // Without digits the prefix is just a word, hence the type str.
    QTest::addRow("0x without digits") << QByteArray("max_file_count: 0x\nbatch_page_limit: 5") << "str" << 0;
    // One above the int64 maximum. The text is still an integer by its form, so the error names
    // int, and the value must not wrap round to a negative number that would be clamped.
    QTest::addRow("out of range") << QByteArray("max_file_count: 9223372036854775808\nbatch_page_limit: 5")
                                  << "int" << 0;
    // The same number as in the row above, 2 to the power of 63, written in hexadecimal.
    QTest::addRow("hex out of range")
        << QByteArray("max_file_count: 0x8000000000000000\nbatch_page_limit: 5") << "int" << 0;
    // 5 is clamped to 10, which writes the note and the loaded line, and only then does 5.5 fail.
    // That makes two console lines.
    QTest::addRow("batch fails after max is stored")
        << QByteArray("max_file_count: 5\nbatch_page_limit: 5.5") << "float" << 2;
}

void TestConfigService::typeErrors() {
    QFETCH(QByteArray, text);
    QFETCH(QString, typeName);
    QFETCH(int, consoleLines);
    const Outcome outcome = applyText(text);
    QVERIFY2(outcome.error.startsWith(typeErrorPrefix), qPrintable(outcome.error));
    // The quotes around the name keep a short one such as 'int' from matching inside int64.
    QVERIFY2(outcome.error.contains(QStringLiteral("'%1'").arg(typeName)), qPrintable(outcome.error));
    QVERIFY2(outcome.error.contains(QStringLiteral("int64")), qPrintable(outcome.error));
    QCOMPARE(outcome.console.size(), consoleLines);
}

void TestConfigService::missingKeys_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");

    // An empty file, or one with comments only, reports a missing key and no syntax error.
    QTest::addRow("empty file") << QByteArray() << missingMax;
    QTest::addRow("comments only") << QByteArray("# nothing here\n  # really\n") << missingMax;
    // Roots that are not mappings are treated as having no keys at all.
    QTest::addRow("scalar root") << QByteArray("100") << missingMax;
    QTest::addRow("list root") << QByteArray("- max_file_count: 1\n- batch_page_limit: 1") << missingMax;
    QTest::addRow("neither key") << QByteArray("other: 1") << missingMax;
    // With both keys absent, or only this one present, the error is about max_file_count, which is
    // looked for first.
    QTest::addRow("only batch_page_limit") << QByteArray("batch_page_limit: 5") << missingMax;
    QTest::addRow("only max_file_count") << QByteArray("max_file_count: 100") << missingBatch;
    QTest::addRow("keys are case-sensitive")
        << QByteArray("Max_File_Count: 100\nbatch_page_limit: 5") << missingMax;
    // Both keys are looked for before a value is read, so the missing batch_page_limit is reported
    // and the wrong type of max_file_count is not.
    QTest::addRow("presence before type") << QByteArray("max_file_count: \"abc\"") << missingBatch;
}

void TestConfigService::missingKeys() {
    QFETCH(QByteArray, text);
    const Outcome outcome = applyText(text);
    QTEST(outcome.error, "error");
    // Holds also for the row that has a good max_file_count: nothing is loaded until both keys are
    // found.
    QCOMPARE(outcome.console, QStringList());
}

// An error has three lines: the place with the message, the line of text after its number, and
// carets under the fault. Where a firstLine ends after the position, the wording that follows is
// left open.
void TestConfigService::syntaxErrors_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("firstLine"); // up to the parser's own message
    QTest::addColumn<QString>("excerpt");   // the lines after the first

    // The second key is the one reported, and the carets cover its 14 characters.
    QTest::addRow("duplicate key") << QByteArray(
                                          "max_file_count: 100\nbatch_page_limit: 5\nmax_file_count: 50\n")
                                   << "Error on line 3, column 1: "
                                   << "3 | max_file_count: 50\n  | ^^^^^^^^^^^^^^";
    QTest::addRow("two documents") << QByteArray("max_file_count: 100\nbatch_page_limit: 5\n---\nx: 1\n")
                                   << "Error on line 3, column 1: only one document is allowed"
                                   << "3 | ---\n  | ^";
    // Neither the place nor the excerpt is fixed here. The empty excerpt makes syntaxErrors() skip
    // that comparison.
    QTest::addRow("unclosed flow") << QByteArray("max_file_count: [1, 2\nbatch_page_limit: 5\n")
                                   << "Error on line " << QString();
    // The fault is reported where the value begins: "max_file_count: " takes 16 columns, so 1
    // stands in column 17.
    QTest::addRow("bad indentation") << QByteArray("max_file_count: 1\n  batch_page_limit: 5\n")
                                     << "Error on line 1, column 17: "
                                     << "1 | max_file_count: 1\n  |                 ^";
    QTest::addRow("document after the end marker")
        << QByteArray("max_file_count: 1\nbatch_page_limit: 5\n...\nx: 1\n")
        << "Error on line 4, column 1: only one document is allowed"
        << "4 | x: 1\n  | ^";
    // Keys are compared by value, so quoting one of them does not make it different.
    QTest::addRow("duplicate key quoted once") << QByteArray("\"max_file_count\": 1\nmax_file_count: 2\n")
                                               << "Error on line 2, column 1: duplicate key"
                                               << "2 | max_file_count: 2\n  | ^^^^^^^^^^^^^^";
    // Two mappings are equal whatever the order of their entries. The carets cover the second
    // key's 12 characters, after the "? " in front of it.
    QTest::addRow("duplicate mapping keys in another order")
        << QByteArray("? {a: 1, b: 2}\n: x\n? {b: 2, a: 1}\n: y\n")
        << "Error on line 3, column 3: duplicate key"
        << "3 | ? {b: 2, a: 1}\n  |   ^^^^^^^^^^^^";
    // Two equal keys of ten thousand items each, were the aliases copied or walked.
    QByteArray aliasKeys;
    // Each round writes four lines, for a to d and then for e to h. The first list has 10 items,
    // and three levels of ten aliases each make 10 × 10 × 10 × 10 = 10,000.
    for (const char* name : {"a", "e"}) {
        QByteArray anchor = name;
        aliasKeys += anchor + ": &" + anchor + " [1,1,1,1,1,1,1,1,1,1]\n";
        for (int level = 0; level < 3; ++level) {
            // The next letter of the alphabet names the next level, so a leads to b.
            const QByteArray next(1, char(anchor.at(0) + 1));
            // One alias and nine more after commas make ten.
            aliasKeys += next + ": &" + next + " [*" + anchor + QByteArray(",*" + anchor).repeated(9) + "]\n";
            anchor = next;
        }
    }
    aliasKeys += "? *d\n: 1\n? *h\n: 2\n";
    QTest::addRow("equal keys built from aliases") << aliasKeys << "Error on line 11, column 3: duplicate key"
                                                   << "11 | ? *h\n   |   ^^";
    // The text has several faults; the error must name the earliest, the alias without an anchor
    // in column 7.
    QTest::addRow("unknown alias, then broken keys (fuzzer crash)")
        << QByteArray("max_file_countmax_file_count: 099\nx-nt: *xx\n\n? le_coutn: \n\n? le:\t:\t\t 32\n"
                      "bat_coutn: 2\nbatch_page_limitch_page_limit: 2: \n0\n")
        << "Error on line 2, column 7: no anchor &xx before this alias"
        << "2 | x-nt: *xx\n  |       ^^^";
    // The root mapping is level 1, so the 64th bracket opens level 65. It stands in column 16 + 64
    // = 80. In the shortened excerpt, 5 characters and 63 brackets come before it, which gives the
    // 68 spaces.
    QTest::addRow("nesting deeper than 64 levels")
        << QByteArray("max_file_count: ") + QByteArray(70, '[') << "Error on line 1, column 80: "
        << "1 | ...: " + QString(70, QLatin1Char('[')) + "...\n  | " + QString(68, QLatin1Char(' ')) + "^";
    QTest::addRow("%%YAML 2.0") << QByteArray("%YAML 2.0\n---\nmax_file_count: 1\n")
                                << "Error on line 1, column 1: "
                                << "1 | %YAML 2.0\n  | ^";
    // The character is displayed as its visible symbol. It follows the 18 columns of
    // "batch_page_limit: " and the digit 5, hence column 20.
    QTest::addRow("control character")
        << QByteArray("max_file_count: 1\nbatch_page_limit: 5\x01\n")
        << "Error on line 2, column 20: control characters are not allowed (U+0001)"
        << "2 | batch_page_limit: 5␁\n  |                    ^";
    // Shown, never passed to the screen or the terminal as it is.
    QTest::addRow("terminal escape sequence")
        << QByteArray("max_file_count: 1\nbatch_page_limit: 5 # \x1b[2J\n")
        << "Error on line 2, column 23: control characters are not allowed (U+001B)"
        << "2 | batch_page_limit: 5 # ␛[2J\n  |                       ^";
    // Places count characters: a tab, a CJK character or an emoji is one column; CR LF ends one line,
    // and a byte order mark is no column at all.
    QTest::addRow("tab before the fault")
        << QByteArray("max_file_count: 1\nbatch_page_limit:\t5: x\n") << "Error on line 2, column 20: "
        << "2 | batch_page_limit:\t5: x\n  |                  \t ^";
    // The second colon is in column 8 because the emoji counts as one. In a QString it takes two
    // units, so counting those would give 9.
    QTest::addRow("CJK and emoji before the fault")
        << QByteArray("标题: 发票\xF0\x9F\x98\x80: x\nmax_file_count: 1\n") << "Error on line 1, column 8: "
        << "1 | 标题: 发票\U0001F600: x\n  |         ^";
    // The carriage return must not show up at the end of the quoted line.
    QTest::addRow("CR LF") << QByteArray("max_file_count: 1\r\nbatch_page_limit: 5: 6\r\n")
                           << "Error on line 2, column 20: "
                           << "2 | batch_page_limit: 5: 6\n  |                    ^";
    // The second colon is in column 18, the same as without the mark.
    QTest::addRow("byte order mark") << QByteArray("\xEF\xBB\xBFmax_file_count: 1: 2\n")
                                     << "Error on line 1, column 18: "
                                     << "1 | max_file_count: 1: 2\n  |                  ^";
    // The colon follows 16 + 100 characters, so it is in column 117. The excerpt keeps 72
    // characters of the line, and the caret stands behind the three dots and 69 letters.
    QTest::addRow("long line cut to a window")
        << QByteArray("max_file_count: ") + QByteArray(100, 'a') + ": b\n"
        << "Error on line 1, column 117: "
        << "1 | ..." + QString(69, QLatin1Char('a')) + ": b...\n  | " + QString(72, QLatin1Char(' ')) + "^";
}

void TestConfigService::syntaxErrors() {
    QFETCH(QByteArray, text);
    QFETCH(QString, firstLine);
    QFETCH(QString, excerpt);
    const Outcome outcome = applyText(text);
    QVERIFY2(outcome.error.startsWith(firstLine), qPrintable(outcome.error));
    const QStringList lines = outcome.error.split(QLatin1Char('\n'));
    // A fault must never add lines of its own, which is also why the excerpt shows a single line
    // of the text.
    QVERIFY2(lines.size() == 3, qPrintable(outcome.error));
    QVERIFY2(lines.at(2).contains(QLatin1Char('^')), qPrintable(outcome.error));
    if (!excerpt.isEmpty())
        QCOMPARE(lines.mid(1).join(QLatin1Char('\n')), excerpt);
    // The text is parsed as a whole first, so a fault near its end still means that no value was
    // loaded.
    QCOMPARE(outcome.console, QStringList());
}

// Each copy holds a different number, so the value tells which one was read: 11 for the executable
// folder, 12 for the working folder and 42 for the packed copy. 100 is what the service holds when
// nothing was loaded.
void TestConfigService::places_data() {
    QTest::addColumn<bool>("inExeDir");
    QTest::addColumn<bool>("inWorkingDir");
    QTest::addColumn<QString>("resourceKey");
    QTest::addColumn<QString>("source");
    QTest::addColumn<qint64>("maxFileCount");
    QTest::addColumn<QString>("error");

    const QString missing = QStringLiteral("Exception: 配置文件 config.yaml 未找到！\n"
                                           "请确保 config.yaml 文件存在于程序目录中或已打包进应用。");
    // Both files exist here, which shows the order; the working folder's copy is ignored and not
    // merged.
    QTest::addRow("executable folder wins") << true << true << "config.yaml"
                                            << "exe" << 11LL << QString();
    QTest::addRow("working folder next") << false << true << "config.yaml"
                                         << "cwd" << 12LL << QString();
    QTest::addRow("packed copy last") << false << false << "config.yaml"
                                      << "bundled" << 42LL << QString();
    // The resource name does not exist, so the last place fails as well.
    QTest::addRow("nothing anywhere") << false << false << "absent.yaml"
                                      << "failed" << 100LL << missing;
}

void TestConfigService::places() {
    QFETCH(bool, inExeDir);
    QFETCH(bool, inWorkingDir);
    QFETCH(QString, resourceKey);
    QFETCH(QString, source);

    // Separate folders, or one file would serve both places.
    QTemporaryDir exeDir, workDir;
    if (inExeDir)
        writeFile(exeDir.filePath("config.yaml"), "max_file_count: 11\nbatch_page_limit: 1\n");
    const QString workingCopy = workDir.filePath("config.yaml");
    if (inWorkingDir)
        writeFile(workingCopy, "max_file_count: 12\nbatch_page_limit: 2\n");

    // The first source is a folder in which the service looks for config.yaml, while the second is
    // the full path of a file.
    const Outcome outcome = runInit({exeDir.path(), workingCopy, resourceKey, {}});
    QTEST(outcome.error, "error");
    QTEST(outcome.maxFileCount, "maxFileCount");
    // first() below needs a list that is not empty.
    QVERIFY(!outcome.console.isEmpty());
    const QString first = outcome.console.first();
    // Only the first console line names the place; the lines about loaded values follow it. In the
    // failed case it gives the missing resource, which the error text does not mention.
    if (source == QLatin1String("exe"))
        QCOMPARE(first, "Loading config from executable directory: " + exeDir.filePath("config.yaml"));
    else if (source == QLatin1String("cwd"))
        QCOMPARE(first, "Loading config from CWD: " + workingCopy);
    else if (source == QLatin1String("bundled"))
        QCOMPARE(first, QStringLiteral("Loading config from bundled asset"));
    else
        QVERIFY2(first.startsWith(QStringLiteral("Failed to load bundled config: ")) &&
                     first.contains("absent.yaml"),
                 qPrintable(first));
}

// A copy that exists but cannot be read must stop the search. Falling through to the next place
// would silently use settings other than the ones the user wrote.
void TestConfigService::unreadableCopyIsNotSkipped_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("description");
    QTest::addRow("cannot be read") << "unreadable"
                                    << "FileSystemException: Cannot";
    QTest::addRow("not UTF-8") << "latin1"
                               << "FileSystemException: Failed to decode data using encoding 'utf-8'";
}

void TestConfigService::unreadableCopyIsNotSkipped() {
    QFETCH(QString, kind);
    QFETCH(QString, description);

    QTemporaryDir exeDir, workDir;
    const QString exeCopy = exeDir.filePath("config.yaml");
    if (kind == QLatin1String("latin1")) {
        // A Latin-1 é. In UTF-8 this byte starts a longer sequence, and the line break after it
        // cannot continue one.
        writeFile(exeCopy, "max_file_count: 100\n# caf\xE9\nbatch_page_limit: 5\n");
    } else if (geteuid() == 0) {
        // Permissions do not stop root; the kernel refuses to read this file's first bytes to anyone.
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), exeCopy));
    } else {
        // For other users, taking away all permissions is enough to make opening fail.
        writeFile(exeCopy, "max_file_count: 100\nbatch_page_limit: 5\n");
        QVERIFY(QFile::setPermissions(exeCopy, QFileDevice::Permissions()));
    }
    const QString workingCopy = workDir.filePath("config.yaml");
    // A good file in the next place, so a wrong fall-through would load 12 and write console
    // lines.
    writeFile(workingCopy, "max_file_count: 12\nbatch_page_limit: 2\n");

    const Outcome outcome = runInit({exeDir.path(), workingCopy, QStringLiteral("config.yaml"), {}});
    QVERIFY2(outcome.error.startsWith(description), qPrintable(outcome.error));
    // The message has to name the file, since the user must find the copy that stands in the way.
    QVERIFY2(outcome.error.contains(exeCopy), qPrintable(outcome.error));
    QCOMPARE(outcome.console, QStringList()); // neither the working copy nor the packed one was tried
    QCOMPARE(outcome.maxFileCount, 100);
}

// Inputs that could exhaust the stack, memory or time of a careless parser. That the call returns
// at all is part of the test.
void TestConfigService::hostileInputEndsInAnError_data() {
    QTest::addColumn<QByteArray>("text");
    // The length is given because the text contains a zero byte, where a plain C string would end:
    // 6 control bytes and 17 characters make 23.
    QTest::addRow("binary") << QByteArray("\x01\x02\x03\x7f\x00\x10max_file_count: 1", 23);
    QTest::addRow("deep flow nesting") << QByteArray(100000, '[');
    // Five thousand keys, each indented one space deeper than the last. The indentation alone is
    // about 12.5 million characters.
    QTest::addRow("deep block nesting") << [] {
        QByteArray text;
        for (int i = 0; i < 5000; ++i)
            text += QByteArray(i, ' ') + "k:\n";
        return text;
    }();
    // The value is an integer by its form but far beyond int64, and the error must not repeat its
    // ten million digits.
    QTest::addRow("10 MB line") << QByteArray("max_file_count: ") + QByteArray(10 * 1024 * 1024, '9') +
                                       "\nbatch_page_limit: 5";
    // Written out, d would hold 8 × 8 × 8 × 8 = 4096 numbers. It is a list in any case, so it
    // cannot serve as max_file_count.
    QTest::addRow("alias bomb") << QByteArray(
        "a: &a [1,1,1,1,1,1,1,1]\nb: &b [*a,*a,*a,*a,*a,*a,*a,*a]\n"
        "c: &c [*b,*b,*b,*b,*b,*b,*b,*b]\nd: &d [*c,*c,*c,*c,*c,*c,*c,*c]\n"
        "max_file_count: *d\nbatch_page_limit: 1");
    // An unknown tag is an error, unlike an unknown directive, which values_data() expects to be
    // ignored.
    QTest::addRow("unknown tag") << QByteArray("max_file_count: !custom 5\nbatch_page_limit: 1");
}

void TestConfigService::hostileInputEndsInAnError() {
    QFETCH(QByteArray, text);
    const Outcome outcome = applyText(text);
    // The wording is left open here; only the presence and the length of an error are checked.
    QVERIFY(!outcome.error.isEmpty());
    QVERIFY2(outcome.error.size() < 2000, "the error text must stay readable on the error screen");
}

QTEST_GUILESS_MAIN(TestConfigService)
#include "tst_config_service.moc"

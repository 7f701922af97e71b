/*
 * Checks that what PreferencesService is given comes back from its INI file, and that a store it
 * cannot use either fails init() or reads as defaults. The tests share one temporary folder, so
 * each test or table row takes a file name of its own, mostly from the row's tag; the last test
 * makes its own folder. A service is constructed on a path, init() is awaited, and only then are
 * values read or set. A second service on the same path plays the restarted program. Setters
 * change what the getters return at once, while the file follows later.
 */
#include "async/BlockingWait.h"
#include "config/PreferencesService.h"
#include "protocol/AppError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tessavo;

// Test tables hold their cells by metatype, which is how SheetOptions can be a column in addColumn
// and be read back by QFETCH.
Q_DECLARE_METATYPE(tessavo::SheetOptions)

namespace QTest {

// How a failed comparison shows two option sets.
template <>
inline char* toString(const SheetOptions& options) {
    // QCOMPARE frees the returned text with delete[], so it must be a copy made with new[], as
    // qstrdup does. A pointer into the temporary QByteArray would dangle as soon as this statement
    // ended.
    return qstrdup(QStringLiteral("mode %1, cut lines %2, turning %3, multi-page %4, packing %5")
                       .arg(int(options.mode))
                       .arg(options.cutLines)
                       .arg(options.turnPages)
                       .arg(int(options.multiPage))
                       .arg(options.pack)
                       .toUtf8()
                       .constData());
}

} // namespace QTest

class TestPreferencesService : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in the order declared here, and a slot ending in _data fills
    // the table for the test of the same name.
    void absentReadsFalse();
    void writeIsSeenAtOnceAndSurvivesRestart_data();
    void writeIsSeenAtOnceAndSurvivesRestart();
    void storeThatCannotLoadFailsInit();
    void printerChoiceSurvivesRestart_data();
    void printerChoiceSurvivesRestart();
    void sheetOptionsSurviveRestart_data();
    void sheetOptionsSurviveRestart();
    void unknownSheetOptionValuesReadAsDefaults();
    void valuesThisVersionDidNotWriteReadAsDefaults_data();
    void valuesThisVersionDidNotWriteReadAsDefaults();
    void storeThatIsNoPlainFileFailsAtOnce_data();
    void storeThatIsNoPlainFileFailsAtOnce();
    void brokenStoreMovedAsideStartsAfresh();

private:
    // Lives as long as the test object, so files from earlier tests are still there when later
    // ones run; a reused name would find an old store.
    QTemporaryDir _dir;
};

void TestPreferencesService::absentReadsFalse() {
    // A file that does not exist is no error: init() must complete, since blockingWait would
    // otherwise pass its exception on and fail the test.
    PreferencesService prefs(_dir.filePath(QStringLiteral("absent.ini")));
    blockingWait(prefs.init());
    QCOMPARE(prefs.enablePreviewMode(), false);
}

void TestPreferencesService::writeIsSeenAtOnceAndSurvivesRestart_data() {
    QTest::addColumn<QList<bool>>("writes");
    QTest::addRow("on") << QList<bool>{true};
    // Only the last write counts after a restart: {true, false} must come back as false, {false,
    // true} as true.
    QTest::addRow("on then off") << QList<bool>{true, false};
    QTest::addRow("off then on") << QList<bool>{false, true};
}

void TestPreferencesService::writeIsSeenAtOnceAndSurvivesRestart() {
    QFETCH(QList<bool>, writes);
    const QString path = _dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".ini");
    {
        // The inner scope destroys this service before the second one opens the same file, so the
        // value can only travel through the file.
        PreferencesService prefs(path);
        blockingWait(prefs.init());
        for (bool value : writes) {
            prefs.setEnablePreviewMode(value);
            QCOMPARE(prefs.enablePreviewMode(), value);
        }
        // Must stay ahead of anything that runs the event loop. The setters have returned by now
        // and no events were processed since, so a file here would mean that a setter wrote it
        // synchronously.
        QVERIFY(!QFile::exists(path)); // nothing waited for the write
        // The write lands once the event loop runs, without anyone asking for it.
        QTRY_VERIFY(QFile::exists(path));
    }
    PreferencesService restarted(path);
    blockingWait(restarted.init());
    QCOMPARE(restarted.enablePreviewMode(), writes.last());
}

void TestPreferencesService::storeThatCannotLoadFailsInit() {
    // A folder where the store's file should be cannot be read as one.
    const QString path = _dir.filePath(QStringLiteral("folder.ini"));
    QVERIFY(QDir().mkpath(path));
    PreferencesService prefs(path);
    try {
        blockingWait(prefs.init());
        QFAIL("init succeeded");
    } catch (...) {
        // The handler catches everything and lets errorText turn the current exception into text,
        // so the checks cover both the type's name in front and the path that tells the user which
        // file is at fault.
        const QString text = errorText(std::current_exception());
        QVERIFY2(text.startsWith(QStringLiteral("PreferenceStoreException: ")), qPrintable(text));
        QVERIFY2(text.contains(path), qPrintable(text));
    }
}

void TestPreferencesService::printerChoiceSurvivesRestart_data() {
    QTest::addColumn<QStringList>("choices"); // empty: the system's default printer
    QTest::addRow("nothing chosen") << QStringList();
    QTest::addRow("a queue") << QStringList{"office"};
    QTest::addRow("a name with spaces and Chinese") << QStringList{"三楼 HP LaserJet"};
    // Choosing "" after "office" has to replace the saved name; if the empty choice were not
    // stored, the restart would still read "office".
    QTest::addRow("back to the default") << QStringList{"office", ""};
}

void TestPreferencesService::printerChoiceSurvivesRestart() {
    QFETCH(QStringList, choices);
    const QString path =
        _dir.filePath(QStringLiteral("printer-") + QString::fromLatin1(QTest::currentDataTag()) + ".ini");
    {
        PreferencesService prefs(path);
        blockingWait(prefs.init());
        QCOMPARE(prefs.printerName(), QString());
        // Nothing here waits for the file after the last choice. The value still has to be in it
        // when the second service loads, so a write that is pending when the first service is
        // destroyed must not be lost.
        for (const QString& choice : choices) {
            prefs.setPrinterName(choice);
            QCOMPARE(prefs.printerName(), choice);
        }
    }
    PreferencesService restarted(path);
    blockingWait(restarted.init());
    QCOMPARE(restarted.printerName(), choices.isEmpty() ? QString() : choices.last());
    // Saving a printer leaves the preview flag at its default.
    QCOMPARE(restarted.enablePreviewMode(), false);
}

void TestPreferencesService::sheetOptionsSurviveRestart_data() {
    QTest::addColumn<SheetOptions>("options");
    // Builds a row from default options with one change applied, so a failing row points to the
    // option that did not survive.
    const auto with = [](const std::function<void(SheetOptions&)>& change) {
        SheetOptions options;
        change(options);
        return options;
    };
    QTest::addRow("vector") << with([](SheetOptions& o) { o.mode = SheetMode::Vector; });
    QTest::addRow("cut lines") << with([](SheetOptions& o) { o.cutLines = true; });
    QTest::addRow("turning") << with([](SheetOptions& o) { o.turnPages = true; });
    QTest::addRow("packing") << with([](SheetOptions& o) { o.pack = true; });
    QTest::addRow("each page") << with(
        [](SheetOptions& o) { o.multiPage = MultiPageMode::EachPageAnInvoice; });
    QTest::addRow("all of them") << with([](SheetOptions& o) {
        o = {SheetMode::Vector, true, true, MultiPageMode::EachPageAnInvoice};
    });
    QTest::addRow("the printer's margins") << with([](SheetOptions& o) {
        o.margin = SheetMargin{SheetMargin::Kind::Printer, 0};
    });
    QTest::addRow("a margin of 2.5 mm") << with([](SheetOptions& o) {
        // A fraction, so that a width cut to whole millimetres on its way through the file would
        // show.
        o.margin = SheetMargin{SheetMargin::Kind::Width, 2.5};
    });
    // These equal what an absent file gives. The row still tests something because the test saves
    // other options first, and those must be gone after the restart.
    QTest::addRow("back to the defaults") << SheetOptions();
}

void TestPreferencesService::sheetOptionsSurviveRestart() {
    QFETCH(SheetOptions, options);
    const QString path = _dir.filePath(QStringLiteral("sheets-") +
                                       QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".ini"));
    {
        PreferencesService prefs(path);
        blockingWait(prefs.init());
        QCOMPARE(prefs.sheetOptions(), SheetOptions()); // nothing saved: the sheets as they always were
        // Something else first, so that the row's value is a change.
        prefs.setSheetOptions({SheetMode::Vector, true, false, MultiPageMode::Skip});
        prefs.setSheetOptions(options);
        QCOMPARE(prefs.sheetOptions(), options);
        QVERIFY(!prefs.enablePreviewMode()); // a preference of its own
        QTRY_VERIFY(QFile::exists(path));
    }
    PreferencesService restarted(path);
    blockingWait(restarted.init());
    QCOMPARE(restarted.sheetOptions(), options);
}

void TestPreferencesService::unknownSheetOptionValuesReadAsDefaults() {
    // A store written by a later version, with values this one does not know.
    const QString path = _dir.filePath(QStringLiteral("later.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Each key is judged on its own: the two unknown words fall back to defaults while
    // cut_lines=true in the same file is kept.
    file.write("[General]\nsheet_mode=svg\nmulti_page=first_page\ncut_lines=true\n");
    // QFile buffers its writes, so the file is closed before the service reads it.
    file.close();
    PreferencesService prefs(path);
    blockingWait(prefs.init());
    SheetOptions expected;
    expected.cutLines = true;
    QCOMPARE(prefs.sheetOptions(), expected);
}

void TestPreferencesService::valuesThisVersionDidNotWriteReadAsDefaults_data() {
    QTest::addColumn<QByteArray>("store");

    // Flags are accepted only as the words they are written with: "1" does not count as true, so
    // turn_pages stays false.
    QTest::addRow("a flag that is neither true nor false") << QByteArray("cut_lines=maybe\nturn_pages=1\n");
    // QSettings' notation for a byte array. A loose conversion would turn these into "true",
    // "vector" and "each_page", so the stored type has to be checked too.
    QTest::addRow("byte arrays") << QByteArray(
        "enable_preview_mode=@ByteArray(true)\n"
        "sheet_mode=@ByteArray(vector)\nmulti_page=@ByteArray(each_page)\n");
    // An unquoted comma makes QSettings read a list instead of a string.
    QTest::addRow("lists") << QByteArray("enable_preview_mode=true, true\nsheet_mode=vector, vector\n"
                                         "printer=office, lab\n");
    QTest::addRow("other types") << QByteArray("cut_lines=@Size(1 1)\nprinter=@Rect(0 0 1 1)\n");
    QTest::addRow("a printer name longer than any")
        << QByteArray("printer=") + QByteArray(2000, 'p') + QByteArray("\n");
    QTest::addRow("a margin wider than allowed") << QByteArray("print_margin=40\n");
    QTest::addRow("a margin below zero") << QByteArray("print_margin=-3\n");
    // Qt parses "nan" as a valid double, and comparisons with NaN are false, so a check for "too
    // small or too large" alone would let it through.
    QTest::addRow("a margin that is no number") << QByteArray("print_margin=nan\n");
    QTest::addRow("a margin in other units") << QByteArray("print_margin=5mm\n");
}

void TestPreferencesService::valuesThisVersionDidNotWriteReadAsDefaults() {
    QFETCH(QByteArray, store);
    const QString path = _dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".ini");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[General]\n" + store);
    file.close();
    PreferencesService prefs(path);
    // Odd values are no load failure: init() succeeds, and each row checks all three getters,
    // including those whose keys it leaves out.
    blockingWait(prefs.init());
    QCOMPARE(prefs.enablePreviewMode(), false);
    QCOMPARE(prefs.printerName(), QString());
    QCOMPARE(prefs.sheetOptions(), SheetOptions());
}

void TestPreferencesService::storeThatIsNoPlainFileFailsAtOnce_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // Read, the FIFO would block start-up until someone wrote to it.
    QTest::addRow("a FIFO") << "fifo"
                            << "The preference store is not a regular file";
    QTest::addRow("16 MiB") << "large"
                            << "The preference store is too large";
}

void TestPreferencesService::storeThatIsNoPlainFileFailsAtOnce() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString path = _dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".ini");
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {path}), 0);
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\nprinter=");
        // Grows the file to 16 * 1048576 = 16777216 bytes. It begins like a valid store, so its
        // size is what sets it apart.
        QVERIFY(file.resize(16 << 20));
    }
    PreferencesService prefs(path);
    try {
        blockingWait(prefs.init());
        QFAIL("init succeeded");
    } catch (...) {
        // The two-argument arg() fills both places in one pass, so a percent sign in the path
        // cannot be taken for a marker.
        QCOMPARE(errorText(std::current_exception()),
                 QStringLiteral("PreferenceStoreException: %1, path = '%2'").arg(reason, path));
    }
}

void TestPreferencesService::brokenStoreMovedAsideStartsAfresh() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.ini"));
    QVERIFY(QDir().mkpath(path)); // a folder in its place cannot be read
    PreferencesService prefs(path);
    // The first init() has to fail, and the same object is used from here on: a failed service
    // must allow moveStoreAside() and then a second init().
    QVERIFY_THROWS_EXCEPTION(std::exception, blockingWait(prefs.init()));
    const QString aside = prefs.moveStoreAside();
    QVERIFY2(aside.startsWith(path + QStringLiteral(".damaged-")), qPrintable(aside));
    QVERIFY(QFileInfo(aside).isDir()); // kept as it was
    // The path is free now, so this loads like a first start, with defaults.
    blockingWait(prefs.init());
    QCOMPARE(prefs.sheetOptions(), SheetOptions());
    prefs.setEnablePreviewMode(true);
    // New settings go to the original path as a regular file, not to the one moved aside.
    QTRY_VERIFY(QFileInfo(path).isFile());
}

// Creates a QCoreApplication, so the event loop that the delayed writes need is there without a
// display.
QTEST_GUILESS_MAIN(TestPreferencesService)
#include "tst_preferences_service.moc"

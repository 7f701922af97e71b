#include "async/BlockingWait.h"
#include "config/PreferencesService.h"
#include "errors/AppError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tessavo;

Q_DECLARE_METATYPE(tessavo::SheetOptions)

namespace QTest {

// How a failed comparison shows two option sets.
template <>
inline char* toString(const SheetOptions& options) {
    return qstrdup(QStringLiteral("mode %1, cut lines %2, turning %3, multi-page %4")
                       .arg(int(options.mode))
                       .arg(options.cutLines)
                       .arg(options.turnPages)
                       .arg(int(options.multiPage))
                       .toUtf8()
                       .constData());
}

} // namespace QTest

class TestPreferencesService : public QObject {
    Q_OBJECT

private slots:
    void absentReadsFalse();
    void writeIsSeenAtOnceAndSurvivesRestart_data();
    void writeIsSeenAtOnceAndSurvivesRestart();
    void storeThatCannotLoadFailsInit();
    void printerChoiceSurvivesRestart_data();
    void printerChoiceSurvivesRestart();
    void sheetOptionsSurviveRestart_data();
    void sheetOptionsSurviveRestart();
    void unknownSheetOptionValuesReadAsDefaults();

private:
    QTemporaryDir _dir;
};

void TestPreferencesService::absentReadsFalse() {
    PreferencesService prefs(_dir.filePath(QStringLiteral("absent.ini")));
    blockingWait(prefs.init());
    QCOMPARE(prefs.enablePreviewMode(), false);
}

void TestPreferencesService::writeIsSeenAtOnceAndSurvivesRestart_data() {
    QTest::addColumn<QList<bool>>("writes");
    QTest::addRow("on") << QList<bool>{true};
    QTest::addRow("on then off") << QList<bool>{true, false};
    QTest::addRow("off then on") << QList<bool>{false, true};
}

void TestPreferencesService::writeIsSeenAtOnceAndSurvivesRestart() {
    QFETCH(QList<bool>, writes);
    const QString path = _dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".ini");
    {
        PreferencesService prefs(path);
        blockingWait(prefs.init());
        for (bool value : writes) {
            prefs.setEnablePreviewMode(value);
            QCOMPARE(prefs.enablePreviewMode(), value);
        }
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
        for (const QString& choice : choices) {
            prefs.setPrinterName(choice);
            QCOMPARE(prefs.printerName(), choice);
        }
    }
    PreferencesService restarted(path);
    blockingWait(restarted.init());
    QCOMPARE(restarted.printerName(), choices.isEmpty() ? QString() : choices.last());
    QCOMPARE(restarted.enablePreviewMode(), false);
}

void TestPreferencesService::sheetOptionsSurviveRestart_data() {
    QTest::addColumn<SheetOptions>("options");
    const auto with = [](const std::function<void(SheetOptions&)>& change) {
        SheetOptions options;
        change(options);
        return options;
    };
    QTest::addRow("vector") << with([](SheetOptions& o) { o.mode = SheetMode::Vector; });
    QTest::addRow("cut lines") << with([](SheetOptions& o) { o.cutLines = true; });
    QTest::addRow("turning") << with([](SheetOptions& o) { o.turnPages = true; });
    QTest::addRow("each page") << with(
        [](SheetOptions& o) { o.multiPage = MultiPageMode::EachPageAnInvoice; });
    QTest::addRow("all of them") << with([](SheetOptions& o) {
        o = {SheetMode::Vector, true, true, MultiPageMode::EachPageAnInvoice};
    });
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
    file.write("[General]\nsheet_mode=svg\nmulti_page=first_page\ncut_lines=true\n");
    file.close();
    PreferencesService prefs(path);
    blockingWait(prefs.init());
    SheetOptions expected;
    expected.cutLines = true;
    QCOMPARE(prefs.sheetOptions(), expected);
}

QTEST_GUILESS_MAIN(TestPreferencesService)
#include "tst_preferences_service.moc"

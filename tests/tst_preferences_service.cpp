#include "async/BlockingWait.h"
#include "errors/AppError.h"
#include "config/PreferencesService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tessavo;

class TestPreferencesService : public QObject {
    Q_OBJECT

private slots:
    void absentReadsFalse();
    void writeIsSeenAtOnceAndSurvivesRestart_data();
    void writeIsSeenAtOnceAndSurvivesRestart();
    void storeThatCannotLoadFailsInit();
    void printerChoiceSurvivesRestart_data();
    void printerChoiceSurvivesRestart();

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
    const QString path = _dir.filePath(QStringLiteral("printer-") + QString::fromLatin1(QTest::currentDataTag()) + ".ini");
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

QTEST_GUILESS_MAIN(TestPreferencesService)
#include "tst_preferences_service.moc"

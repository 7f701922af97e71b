// Where the programs find the PDF worker: beside themselves, in the install's private folder, or where the
// build made it.
#include "workers/PdfWorkerPool.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tessavo;

class TestWorkerLookup : public QObject {
    Q_OBJECT

private slots:
    void findsTheWorker_data();
    void findsTheWorker();
};

// Rows run from the first place searched to the last, so each shows which candidate wins once the
// earlier ones are absent or don't count.
void TestWorkerLookup::findsTheWorker_data() {
    QTest::addColumn<QStringList>("executables"); // below the install root; "bin" holds the program
    QTest::addColumn<QStringList>("others"); // files and folders of the worker's name that must not count
    QTest::addColumn<QString>("expected");   // below the root; "build" for the build's worker

    QTest::addRow("beside wins") << QStringList{"bin/tessavo-pdf-worker",
                                                "libexec/tessavo/tessavo-pdf-worker"}
                                 << QStringList{} << "bin/tessavo-pdf-worker";
    QTest::addRow("installed private folder") << QStringList{"libexec/tessavo/tessavo-pdf-worker"}
                                              << QStringList{} << "libexec/tessavo/tessavo-pdf-worker";
    // The trailing slash makes create() build a folder of the worker's name, so a check for mere
    // existence in bin would stop there.
    QTest::addRow("not executable, or a folder, beside")
        << QStringList{"libexec/tessavo/tessavo-pdf-worker"} << QStringList{"bin/tessavo-pdf-worker/"}
        << "libexec/tessavo/tessavo-pdf-worker";
    // The file exists but has no execute permission, so the search has to pass over it and fall
    // back to the build's path.
    QTest::addRow("plain file in the private folder")
        << QStringList{} << QStringList{"libexec/tessavo/tessavo-pdf-worker"} << "build";
    QTest::addRow("neither: the build's") << QStringList{} << QStringList{} << "build";
}

void TestWorkerLookup::findsTheWorker() {
    QFETCH(QStringList, executables);
    QFETCH(QStringList, others);
    QFETCH(QString, expected);

    // A fresh root for each row, deleted at the end of the call, keeps one row's workers from
    // being found by the next.
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("bin"));
    // Must return void, since QVERIFY leaves the enclosing function with a plain return when it
    // fails.
    auto create = [&root](const QString& path, bool executable) {
        if (path.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir(root.path()).mkpath(path));
            return;
        }
        // Opening a file for writing doesn't create its parent folders, so libexec/tessavo has to
        // exist first.
        QVERIFY(QDir(root.path()).mkpath(QFileInfo(root.filePath(path)).path()));
        QFile file(root.filePath(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        QVERIFY(file.setPermissions(executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                               : QFile::ReadOwner | QFile::WriteOwner));
    };
    for (const QString& path : executables)
        create(path, true);
    for (const QString& path : others)
        create(path, false);

    // Nothing is created at this path here; the rows that expect "build" want it handed back
    // unchanged.
    const QString build = QStringLiteral("/build/src/worker/tessavo-pdf-worker");
    const QString found = PdfWorkerPool::findProgram(root.filePath(QStringLiteral("bin")), build);
    // Paths are compared as strings, so a result spelled "bin/../libexec/tessavo/..." would fail
    // even though it names the same file.
    QCOMPARE(found, expected == QLatin1String("build") ? build : root.filePath(expected));
}

QTEST_MAIN(TestWorkerLookup)
#include "tst_worker_lookup.moc"

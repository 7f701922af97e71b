#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace tessavo::testing {

// Runs the test function `name` of a copy of this program as the unprivileged user "nobody": root reads
// and writes every folder whatever its mode, so tests of a folder that cannot be read or written run
// there when the tests run as root (as in CI). Use with QVERIFY's early return: call, then return.
inline void runUnprivileged(const QString& name) {
    QTemporaryDir place(QDir::tempPath() + QStringLiteral("/tessavo-unprivileged-XXXXXX"));
    QVERIFY(place.isValid());
    QFile::setPermissions(place.path(),
                          QFile::permissions(place.path()) | QFile::ExeOther | QFile::ReadOther);
    const QString copy =
        place.path() + QLatin1Char('/') + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("setpriv"), {"--reuid=65534", "--regid=65534", "--clear-groups", copy, name});
    QVERIFY2(child.waitForFinished(60000), "the unprivileged run did not end");
    QVERIFY2(child.exitCode() == 0 && child.exitStatus() == QProcess::NormalExit,
             child.readAll().constData());
}

} // namespace tessavo::testing

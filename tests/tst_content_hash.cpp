#include "async/BlockingWait.h"
#include "invoices/ContentHash.h"
#include "protocol/AppError.h"
#include "protocol/PackedSha256.h"
#include "support/HostilePdf.h"
#include "support/TestPdf.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace tessavo;
using namespace tessavo::testing;

namespace {

// Bytes that differ from block to block, so that a block read twice or skipped changes the hash.
QByteArray pattern(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 12345;
    for (qsizetype i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

} // namespace

class TestContentHash : public QObject {
    Q_OBJECT

private slots:
    void hashesTheBytes_data();
    void hashesTheBytes();
    void failures_data();
    void failures();
    void packedKey_data();
    void packedKey();
};

void TestContentHash::hashesTheBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("sha256");

    QTest::addRow("empty file") << QByteArray()
                                << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    QTest::addRow("abc") << QByteArray("abc")
                         << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    // Several blocks and a part of one.
    const QByteArray large = pattern(3 * 256 * 1024 + 7);
    QTest::addRow("several blocks")
        << large << QString::fromLatin1(QCryptographicHash::hash(large, QCryptographicHash::Sha256).toHex());
}

void TestContentHash::hashesTheBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, sha256);

    QTemporaryDir dir;
    // The same bytes under another name give the same key.
    for (const QString& name : {QStringLiteral("inv_000.pdf"), QStringLiteral("inv_000 (1).pdf")}) {
        const QString path = dir.filePath(name);
        writeFile(path, bytes);
        QCOMPARE(blockingWait(ContentHash::ofFile(path)), sha256);
    }
}

void TestContentHash::failures_data() {
    QTest::addColumn<QString>("entry"); // made in a temporary folder: "name/" a folder, "" nothing
    QTest::addColumn<QString>("text");  // the error's text, %1 standing for the path

    QTest::addRow("missing file")
        << QString()
        << "FileSystemException: Cannot open file, path = '%1' (OS Error: No such file "
           "or directory)";
    QTest::addRow("a folder")
        << "x.pdf/"
        << "FileSystemException: Cannot open file, path = '%1' (OS Error: not a regular file";
    // Put where a file was listed: a FIFO without a writer would keep a blocking open waiting for ever.
    QTest::addRow("a FIFO")
        << "fifo"
        << "FileSystemException: Cannot open file, path = '%1' (OS Error: not a regular file";
    // Over the cap (1 MiB here): refused before any of it is read, however long reading it would take.
    QTest::addRow("a 4 GiB file") << "sparse"
                                  << "FileSystemException: File too large to hash, path = '%1'";
    QTest::addRow("stopped") << "stop"
                             << "FileSystemException: Reading stopped, path = '%1'";
}

void TestContentHash::failures() {
    QFETCH(QString, entry);
    QFETCH(QString, text);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.pdf"));
    if (entry.endsWith(QLatin1Char('/')))
        QVERIFY(QDir().mkpath(path));
    if (entry == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    if (entry == QLatin1String("sparse"))
        writeSparsePdf(path, qint64(4) << 30);
    if (entry == QLatin1String("stop"))
        writeFile(path, pattern(1000));
    const StopFlag stop = std::make_shared<std::atomic<bool>>(entry == QLatin1String("stop"));
    QString thrown;
    try {
        blockingWait(ContentHash::ofFile(path, qint64(1) << 20, stop));
    } catch (...) {
        thrown = errorText(std::current_exception());
    }
    QVERIFY2(thrown.startsWith(text.arg(path)), qPrintable(thrown));
}

void TestContentHash::packedKey_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("packed"); // into its 32 bytes

    QTest::addRow("a file's key") << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" << true;
    // Other texts would not spell back the same from 32 bytes: each is kept as it is.
    QTest::addRow("upper case") << "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD" << false;
    QTest::addRow("one digit short") << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015a" << false;
    QTest::addRow("not hex") << "zz7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" << false;
    QTest::addRow("written by hand") << "hashA" << false;
    QTest::addRow("none") << QString() << false;
}

// A key kept packed gives back the text it was given, as it is and through a packed record.
void TestContentHash::packedKey() {
    QFETCH(QString, key);
    QFETCH(bool, packed);

    const PackedSha256 kept(key);
    QCOMPARE(kept.text(), key);
    QCOMPARE(kept.isEmpty(), key.isEmpty());
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    kept.write(out);
    out << QStringLiteral("after");
    // One byte says which form follows.
    if (packed)
        QCOMPARE(bytes.size(), 1 + 32 + 4 + 10);
    QDataStream in(bytes);
    QCOMPARE(PackedSha256::read(in).text(), key);
    QString after;
    in >> after;
    QCOMPARE(after, QStringLiteral("after"));
}

QTEST_GUILESS_MAIN(TestContentHash)
#include "tst_content_hash.moc"

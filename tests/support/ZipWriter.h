#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Makes a ZIP archive in memory with libzip, for the OFD tests: entries in the order given, deflated.
class ZipWriter {
public:
    using Entries = QList<QPair<QString, QByteArray>>;
    static QByteArray write(const Entries& entries);
    // Rewrites the first entry's uncompressed size in its local header and the central directory, so that
    // the archive claims `size` bytes for data that inflates to more.
    static QByteArray withClaimedSize(QByteArray zip, quint32 size);
};

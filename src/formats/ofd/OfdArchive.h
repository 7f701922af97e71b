#pragma once

#include "ofd/OfdLimits.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace tessavo::ofd {

// The ZIP container of an OFD file, read from memory under the limits. Every entry name is checked when
// the archive opens: one unsafe name refuses the whole file. Throws OfdError.
class OfdArchive {
public:
    OfdArchive(QByteArray bytes, const OfdLimits& limits);
    ~OfdArchive();
    OfdArchive(const OfdArchive&) = delete;
    OfdArchive& operator=(const OfdArchive&) = delete;

    bool contains(const QString& path) const;
    // The inflated bytes of an entry. Sizes are checked while inflating, whatever the directory claims.
    QByteArray read(const QString& path);
    QStringList entryNames() const { return _index.keys(); }

    // `path` relative to the folder `baseDir` ("/x" from the root), with "." and ".." applied. Throws
    // UnsafeEntryName when ".." climbs above the root.
    static QString resolve(const QString& baseDir, const QString& path);
    static QString dirOf(const QString& path);

private:
    qint64 find(const QString& path) const;

    QByteArray _bytes;
    OfdLimits _limits;
    void* _zip = nullptr; // zip_t*, kept out of the header
    QHash<QString, qint64> _index;
    QHash<QString, qint64> _foldedIndex; // names in lower case: producers disagree on case
    qint64 _readTotal = 0;
};

} // namespace tessavo::ofd

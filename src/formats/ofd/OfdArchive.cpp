/*
 * Opens a ZIP archive held in memory, indexes its file entries by name and inflates them on
 * request under the limits. The constructor refuses the archive or fills both indexes; contains
 * and read then look names up through find. The zip handle reads straight from _bytes, so both
 * must live together, and _readTotal carries the inflated size from one read to the next.
 */
#include "ofd/OfdArchive.h"

#include "ofd/OfdError.h"

#include <zip.h>

namespace tessavo::ofd {

namespace {

zip_t* zipOf(void* p) {
    return static_cast<zip_t*>(p);
}

// Parts are compared whole, so "a..b/c" passes while "a/../c" fails. Refusing an empty name also
// covers an entry whose name libzip cannot return.
bool isSafeName(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QChar(0)) || (name.size() > 1 && name.at(1) == QLatin1Char(':')))
        return false;
    const QStringList parts = name.split(QLatin1Char('/'));
    for (const QString& part : parts)
        if (part == QLatin1String(".."))
            return false;
    return true;
}

} // namespace

OfdArchive::OfdArchive(QByteArray bytes, const OfdLimits& limits)
    : _bytes(std::move(bytes))
    , _limits(limits) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer: _bytes keeps owning it and must not change while
    // the archive is open.
    zip_source_t* source =
        zip_source_buffer_create(_bytes.constData(), zip_uint64_t(_bytes.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        throw OfdError(OfdErrorCause::NotAContainer, QStringLiteral("cannot read the archive"));
    }
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!zip) {
        const QString message = QString::fromUtf8(zip_error_strerror(&error));
        // A failed open leaves the source with the caller; after a successful one the archive owns
        // it. The message is copied first because zip_error_fini releases its text.
        zip_source_free(source);
        zip_error_fini(&error);
        throw OfdError(OfdErrorCause::NotAContainer, QStringLiteral("not a ZIP archive: %1").arg(message));
    }
    zip_error_fini(&error);
    _zip = zip;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    if (count <= 0) {
        // The destructor does not run when a constructor throws, so each refusal from here on
        // discards the handle itself.
        zip_discard(zip);
        _zip = nullptr;
        throw OfdError(OfdErrorCause::NotAContainer, QStringLiteral("an empty archive"));
    }
    if (count > _limits.maxEntries) {
        zip_discard(zip);
        _zip = nullptr;
        throw OfdError(OfdErrorCause::TooManyEntries,
                       QStringLiteral("%1 entries, at most %2").arg(count).arg(_limits.maxEntries));
    }
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        const QString name = raw ? QString::fromUtf8(raw) : QString();
        if (!isSafeName(name)) {
            zip_discard(zip);
            _zip = nullptr;
            throw OfdError(OfdErrorCause::UnsafeEntryName, QStringLiteral("unsafe entry name"), name);
        }
        if (name.endsWith(QLatin1Char('/')))
            continue;
        // When two names differ only in case, both stay in _index and the later one takes the
        // lower-case slot.
        _index.insert(name, i);
        _foldedIndex.insert(name.toLower(), i);
    }
}

OfdArchive::~OfdArchive() {
    if (_zip)
        zip_discard(zipOf(_zip));
}

// Indexed names have no leading slash, so "/Doc_0/a.xml" is looked up as "Doc_0/a.xml". The exact
// spelling wins over the lower-case match; -1 means neither index has it.
qint64 OfdArchive::find(const QString& path) const {
    QString name = path;
    while (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    if (auto it = _index.constFind(name); it != _index.constEnd())
        return *it;
    return _foldedIndex.value(name.toLower(), -1);
}

bool OfdArchive::contains(const QString& path) const {
    return find(path) >= 0;
}

QByteArray OfdArchive::read(const QString& path) {
    const qint64 index = find(path);
    if (index < 0)
        throw OfdError(OfdErrorCause::MissingEntry, QStringLiteral("missing entry"), path);
    zip_t* zip = zipOf(_zip);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip, zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        throw OfdError(OfdErrorCause::NotAContainer, QStringLiteral("damaged entry"), path);
    // A size too large for qint64 turns negative in the cast, hence the test below zero.
    const qint64 declared = qint64(stat.size);
    if (declared > _limits.maxEntryBytes || declared < 0)
        throw OfdError(OfdErrorCause::TooLarge, QStringLiteral("entry inflates to %1 bytes").arg(declared),
                       path);
    // Repeated reads of one entry count again: with a total limit of 100 and 70 already read, an
    // entry of 40 is refused before its buffer is allocated.
    if (_readTotal + declared > _limits.maxTotalBytes)
        throw OfdError(OfdErrorCause::TooLarge, QStringLiteral("the entries inflate beyond the limit"), path);

    zip_file_t* file = zip_fopen_index(zip, zip_uint64_t(index), 0);
    if (!file)
        throw OfdError(OfdErrorCause::NotAContainer,
                       QStringLiteral("cannot open entry: %1").arg(QString::fromUtf8(zip_strerror(zip))),
                       path);
    QByteArray data;
    data.resize(declared);
    qint64 done = 0;
    // zip_fread may return less than asked. Zero or an error ends the loop early, and the short
    // count then marks the entry as damaged.
    while (done < declared) {
        const zip_int64_t n = zip_fread(file, data.data() + done, zip_uint64_t(declared - done));
        if (n <= 0)
            break;
        done += n;
    }
    // One more byte than the directory declares means its sizes lie: refuse rather than trust either.
    char extra = 0;
    const zip_int64_t more = done == declared ? zip_fread(file, &extra, 1) : 0;
    const bool failed = done != declared || more != 0;
    const QString message = QString::fromUtf8(zip_file_strerror(file));
    zip_fclose(file);
    if (failed)
        throw OfdError(more > 0 ? OfdErrorCause::TooLarge : OfdErrorCause::NotAContainer,
                       more > 0 ? QStringLiteral("entry inflates beyond its declared size")
                                : QStringLiteral("damaged entry: %1").arg(message),
                       path);
    _readTotal += declared;
    return data;
}

QString OfdArchive::dirOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

// From "Doc_0/Pages", "../Res/a.png" gives "Doc_0/Res/a.png"; an empty path gives the base folder
// itself. Backslashes count as separators here, unlike in entry names.
QString OfdArchive::resolve(const QString& baseDir, const QString& path) {
    QString p = path.trimmed();
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool absolute = p.startsWith(QLatin1Char('/'));
    QStringList out = absolute ? QStringList() : baseDir.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (out.isEmpty())
                throw OfdError(OfdErrorCause::UnsafeEntryName,
                               QStringLiteral("path climbs out of the archive"), path);
            out.removeLast();
            continue;
        }
        out.append(part);
    }
    return out.join(QLatin1Char('/'));
}

} // namespace tessavo::ofd

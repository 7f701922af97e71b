#pragma once

#include <QString>

#include <stdexcept>

namespace tessavo::ofd {

// Why an OFD file could not be read. The worker hands the cause on; words are chosen at the interface.
enum class OfdErrorCause {
    NotAContainer,   // not a ZIP archive, or a damaged one (truncated, inconsistent directory)
    TooManyEntries,  // more entries than the limit
    UnsafeEntryName, // an entry named outside the archive (`../x`, `/x`, `C:\x`) or a path that climbs out
    TooLarge,        // an entry, or all entries read so far, inflate beyond the limit (ZIP bomb)
    MissingEntry,    // a file the document names is not in the archive
    BadXml,          // malformed XML, a DTD or entity, nesting or element count beyond the limit
    NoDocument,      // OFD.xml names no document, or the document has no pages
    BadSignature,    // a signature's value is not a DER structure we can walk (lengths that lie)
    BadImage,        // an image or seal picture that cannot be decoded within the limits
};

class OfdError : public std::runtime_error {
public:
    // `entry`: the archive entry concerned, if any (for the log line).
    OfdError(OfdErrorCause cause, const QString& detail, QString entry = {});

    OfdErrorCause cause() const { return _cause; }
    const QString& entry() const { return _entry; }
    QString detail() const { return QString::fromUtf8(what()); }

private:
    OfdErrorCause _cause;
    QString _entry;
};

} // namespace tessavo::ofd

#pragma once

#include "invoices/InvoiceIdentity.h"
#include "protocol/PackedSha256.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace tessavo {

// A file waiting in the print list. It carries its path exactly as the chooser, the drop or the folder
// listing gave it; nothing is normalised. Selection and removal compare handles (QueuedFilePtr), not paths.
//
// A list may hold tens of thousands of files for a whole run: the identity is kept packed (the hash in its
// 32 bytes, the fields in a few bytes when few were read) and given back whole when asked for.
class QueuedFile {
public:
    explicit QueuedFile(QString path, const InvoiceIdentity& identity = {});

    const QString& path() const { return _path; }
    // Its content and invoice number as the intake found them when the file joined the list; empty when
    // the intake did not look (or could not read the file).
    InvoiceIdentity identity() const;
    // Parts of identity(), without unpacking the fields.
    QString sha256() const { return _sha256.text(); }
    const QString& invoiceNumber() const { return _invoiceNumber; }

    // The text after the last "/", or the whole path when it holds none: a path written with
    // backslashes only is shown whole.
    QString displayName() const;

private:
    QString _path;
    QString _invoiceNumber;
    PackedSha256 _sha256;
    QByteArray _fields; // InvoiceFieldsCodec::write's; none when no field was read
};

using QueuedFilePtr = std::shared_ptr<const QueuedFile>;

inline QueuedFilePtr makeQueuedFile(const QString& path, const InvoiceIdentity& identity = {}) {
    return std::make_shared<const QueuedFile>(path, identity);
}

} // namespace tessavo

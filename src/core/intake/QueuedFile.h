#pragma once

#include "invoices/InvoiceIdentity.h"

#include <QString>

#include <memory>

namespace tessavo {

// A file waiting in the print list. It carries its path exactly as the chooser, the drop or the folder
// listing gave it; nothing is normalised. Selection and removal compare handles (QueuedFilePtr), not paths.
class QueuedFile {
public:
    explicit QueuedFile(QString path, InvoiceIdentity identity = {})
        : _path(std::move(path))
        , _identity(std::move(identity)) {}

    const QString& path() const { return _path; }
    // Its content and invoice number as the intake found them when the file joined the list; empty when
    // the intake did not look (or could not read the file).
    const InvoiceIdentity& identity() const { return _identity; }

    // The text after the last "/", or the whole path when it holds none: a path written with
    // backslashes only is shown whole.
    QString displayName() const;

private:
    QString _path;
    InvoiceIdentity _identity;
};

using QueuedFilePtr = std::shared_ptr<const QueuedFile>;

inline QueuedFilePtr makeQueuedFile(const QString& path, const InvoiceIdentity& identity = {}) {
    return std::make_shared<const QueuedFile>(path, identity);
}

} // namespace tessavo

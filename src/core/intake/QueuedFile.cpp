#include "intake/QueuedFile.h"

#include "invoices/InvoiceFieldsCodec.h"

#include <QDataStream>
#include <QIODevice>

namespace tessavo {

QueuedFile::QueuedFile(QString path, const InvoiceIdentity& identity)
    : _path(std::move(path))
    , _invoiceNumber(identity.invoiceNumber)
    , _sha256(identity.sha256) {
    if (identity.fields == InvoiceFields())
        return;
    QDataStream out(&_fields, QIODevice::WriteOnly);
    InvoiceFieldsCodec::write(out, identity.fields);
    _fields.squeeze();
}

InvoiceIdentity QueuedFile::identity() const {
    InvoiceIdentity identity(_sha256.text(), _invoiceNumber);
    if (!_fields.isEmpty()) {
        QDataStream in(_fields);
        [[maybe_unused]] const bool read = InvoiceFieldsCodec::read(in, identity.fields);
        Q_ASSERT(read);
    }
    return identity;
}

QString QueuedFile::displayName() const {
    const qsizetype slash = _path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? _path : _path.mid(slash + 1);
}

} // namespace tessavo

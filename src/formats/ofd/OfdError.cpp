/*
 * Formats what() as "detail (entry)", or detail alone, before the entry is moved into _entry.
 */
#include "ofd/OfdError.h"

namespace tessavo::ofd {

OfdError::OfdError(OfdErrorCause cause, const QString& detail, QString entry)
    : std::runtime_error(
          (entry.isEmpty() ? detail : QStringLiteral("%1 (%2)").arg(detail, entry)).toStdString())
    , _cause(cause)
    , _entry(std::move(entry)) {}

} // namespace tessavo::ofd

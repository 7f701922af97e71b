#include "printing/SystemTemporaryFolder.h"

#include "protocol/MessageError.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tessavo {

QString systemTemporaryFolder() {
    const QString location = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (location.isEmpty() || !QFileInfo(location).isDir())
        throw MessageError(QStringLiteral("Unable to get temporary directory"));
    // cleanPath drops a trailing separator that TMPDIR may carry, and gives "/" on every system.
    return QDir::cleanPath(location);
}

} // namespace tessavo

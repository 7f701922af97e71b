#include "intake/QueuedFile.h"

namespace tessavo {

QString QueuedFile::displayName() const {
    const qsizetype slash = _path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? _path : _path.mid(slash + 1);
}

} // namespace tessavo

#pragma once

#include <QString>

namespace tessavo {

// The system's folder for temporary files (TMPDIR, TEMP, ...), without a trailing separator. Fails with
// a MessageError whose text includes "Unable to get temporary directory" when the system names none or
// the folder it names does not exist.
QString systemTemporaryFolder();

} // namespace tessavo

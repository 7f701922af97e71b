#pragma once

#include <QByteArray>

namespace tessavo {

// What a user's file holds, told by its first bytes and never by its name: a photo renamed .pdf, or an
// OFD saved without its ending, still reaches the reader that understands it.
enum class FileFormat {
    Pdf,   // anything else: PDF readers find their header anywhere in the first kilobyte
    Ofd,   // a ZIP archive
    Image, // JPEG, PNG, BMP, TIFF, WebP
};

// `head`: at least the file's first 12 bytes, when it has them.
FileFormat sniffFileFormat(const QByteArray& head);

} // namespace tessavo

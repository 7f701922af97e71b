#include "FileFormat.h"

namespace tessavo {

FileFormat sniffFileFormat(const QByteArray& head) {
    // A PDF starting with some junk before "%PDF-" is still a PDF to its readers: only a file that begins
    // as a ZIP or a picture is taken from them.
    if (head.startsWith("%PDF-"))
        return FileFormat::Pdf;
    if (head.startsWith(QByteArrayView("PK\x03\x04", 4)))
        return FileFormat::Ofd;
    static const QByteArrayView pictures[] = {
        QByteArrayView("\xff\xd8\xff", 3),                      // JPEG
        QByteArrayView("\x89PNG\r\n\x1a\n", 8),                 // PNG
        QByteArrayView("II*\0", 4), QByteArrayView("MM\0*", 4), // TIFF, either byte order
    };
    for (const QByteArrayView magic : pictures) {
        if (head.startsWith(magic))
            return FileFormat::Image;
    }
    // BMP's "BM" alone is too weak a sign: its header's size field (40 bytes and up) must follow.
    if (head.startsWith("BM") && head.size() >= 18 && quint8(head[14]) >= 12 && head[15] == 0)
        return FileFormat::Image;
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP")
        return FileFormat::Image;
    return FileFormat::Pdf;
}

} // namespace tessavo

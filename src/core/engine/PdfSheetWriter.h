#pragma once

#include "engine/Sheet.h"

#include <QByteArray>
#include <QList>

namespace tessavo {

// Serialises sheets into a complete PDF on qpdf: A4 portrait pages, zero margins, each image an
// XObject compressed with Flate and carrying its alpha plane as a soft mask, each vector page a form
// XObject copied from its own PDF; no Info dictionary.
class PdfSheetWriter {
public:
    enum class IdMode {
        Random, // a fresh file identifier per document
        Static, // the same identifier every time, so equal input gives equal bytes (tests)
    };

    // Pure function of its input; safe on any thread. Throws MessageError when qpdf fails, a vector
    // page's PDF included.
    static QByteArray write(const QList<Sheet>& sheets, IdMode idMode);
};

} // namespace tessavo

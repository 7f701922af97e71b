#pragma once

#include <QByteArray>
#include <QString>

namespace tessavo::ofd {

// The seal inside a signature's value (SignedValue.dat): an SES_Signature in DER whose seal information
// holds the picture as { type IA5String, data OCTET STRING, width INTEGER, height INTEGER }. Both the older
// and the current layout of the structure keep that sequence, so the walk looks for its shape.
class SesSignature {
public:
    struct Picture {
        QString type; // "PNG", "JPG", "GIF", "OFD", as written (upper case)
        QByteArray data;
    };

    // Throws OfdError(BadSignature) when any length points outside its parent, the DER nests absurdly
    // deep, or no picture is found.
    static Picture picture(const QByteArray& der, const QString& entry);
};

} // namespace tessavo::ofd

#pragma once

#include <QRegularExpression>
#include <QString>

namespace tessavo {

// The labels of an invoice's text layer as patterns that match however the text came out: the label's
// characters maybe spaced or broken across lines (PDFium puts a space or a line break between glyphs
// drawn apart), after NFKC has made full-width colons, brackets, spaces and digits plain.
class InvoiceLabels {
public:
    // The label's characters, each escaped, with any white space allowed between them.
    static QString spacedPattern(const QString& label);
    static QRegularExpression spaced(const QString& label);
    // Page 1's text as the readers see it: NFKC-normalised (full-width forms and the Kangxi radicals some
    // fonts map their glyphs to become the usual characters) and with the non-breaking and ideographic
    // spaces made plain.
    static QString normalized(const QString& text);
};

} // namespace tessavo

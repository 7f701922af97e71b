/*
 * Names invoice kinds and works out a page's kind from two hints, the QR's code and the words of
 * its text. fromQrCode() and fromTitle() each judge one hint and give Unknown when it says
 * nothing, and reconcile() chooses between their answers.
 */
#include "invoices/InvoiceKind.h"

#include "invoices/InvoiceLabels.h"

#include <QRegularExpression>

#include <array>
#include <utility>

namespace tessavo {

// The digital names have full-width brackets, while fromTitle() looks for plain ones. Without NFKC
// first, "电子发票（增值税专用发票）" would match there as VatSpecial, not DigitalSpecial.
QString InvoiceKinds::words(InvoiceKind kind) {
    switch (kind) {
    case InvoiceKind::Unknown:
        return {};
    case InvoiceKind::VatSpecial:
        return QStringLiteral("增值税专用发票");
    case InvoiceKind::VatOrdinary:
        return QStringLiteral("增值税普通发票");
    case InvoiceKind::DigitalSpecial:
        return QStringLiteral("电子发票（增值税专用发票）");
    case InvoiceKind::DigitalOrdinary:
        return QStringLiteral("电子发票（普通发票）");
    case InvoiceKind::Toll:
        return QStringLiteral("通行费");
    case InvoiceKind::RailwayTicket:
        return QStringLiteral("铁路电子客票");
    case InvoiceKind::Taxi:
        return QStringLiteral("出租车");
    case InvoiceKind::Other:
        return QStringLiteral("其他");
    }
    return {};
}

InvoiceKind InvoiceKinds::fromQrCode(const QString& code) {
    static const QRegularExpression twoDigits(QStringLiteral("^[0-9]{2}$"));
    if (!twoDigits.match(code).hasMatch())
        return InvoiceKind::Unknown;
    // toInt() reads base 10 by default, so the leading zero does not make the code octal: "08"
    // gives 8.
    const int value = code.toInt();
    switch (value) {
    case 1:
    case 8:
        return InvoiceKind::VatSpecial;
    case 4:
    case 10:
    case 11:
        return InvoiceKind::VatOrdinary;
    case 14:
        return InvoiceKind::Toll;
    case 31:
        return InvoiceKind::DigitalSpecial;
    case 32:
        return InvoiceKind::DigitalOrdinary;
    case 51:
        return InvoiceKind::RailwayTicket;
    default:
        return InvoiceKind::Other;
    }
}

InvoiceKind InvoiceKinds::fromTitle(const QString& normalizedText) {
    // NFKC has made the full-width brackets of the digital titles plain ones.
    static const std::array<std::pair<QRegularExpression, InvoiceKind>, 8> titles = {{
        {InvoiceLabels::spaced(QStringLiteral("铁路电子客票")), InvoiceKind::RailwayTicket},
        {InvoiceLabels::spaced(QStringLiteral("通行费")), InvoiceKind::Toll},
        {InvoiceLabels::spaced(QStringLiteral("出租汽车")), InvoiceKind::Taxi},
        {InvoiceLabels::spaced(QStringLiteral("出租车")), InvoiceKind::Taxi},
        {InvoiceLabels::spaced(QStringLiteral("电子发票(增值税专用发票)")), InvoiceKind::DigitalSpecial},
        {InvoiceLabels::spaced(QStringLiteral("电子发票(普通发票)")), InvoiceKind::DigitalOrdinary},
        {QRegularExpression(QStringLiteral("增\\s*值\\s*税\\s*(?:电\\s*子\\s*)?专\\s*用\\s*发\\s*票")),
         InvoiceKind::VatSpecial},
        {QRegularExpression(QStringLiteral("增\\s*值\\s*税\\s*(?:电\\s*子\\s*)?普\\s*通\\s*发\\s*票")),
         InvoiceKind::VatOrdinary},
    }};
    // The order of the array decides, not the place in the text. The digital titles have to stand
    // before the VAT ones, since "电子发票(增值税专用发票)" also contains "增值税专用发票".
    for (const auto& [pattern, kind] : titles) {
        if (pattern.match(normalizedText).hasMatch())
            return kind;
    }
    return InvoiceKind::Unknown;
}

// A Toll title beats a QR that says VatOrdinary, but a VatSpecial title gives way to the same QR
// and counts only when the QR's kind is Unknown.
InvoiceKind InvoiceKinds::reconcile(InvoiceKind fromQr, InvoiceKind fromTitle) {
    switch (fromTitle) {
    case InvoiceKind::Toll:
    case InvoiceKind::RailwayTicket:
    case InvoiceKind::Taxi:
    case InvoiceKind::DigitalSpecial:
    case InvoiceKind::DigitalOrdinary:
        return fromTitle;
    default:
        return fromQr != InvoiceKind::Unknown ? fromQr : fromTitle;
    }
}

} // namespace tessavo

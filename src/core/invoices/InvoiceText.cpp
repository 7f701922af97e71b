/*
 * Reads an invoice's fields from the text of its first page with patterns built around the printed
 * labels. The text is normalized once, and each reader then searches that same string, so that
 * positions found in it can be compared. Number, date and kind are looked for in any text, parties
 * and sums only behind the check for "发票". Sources are stamped at the end, when the sums have been
 * checked against each other.
 */
#include "invoices/InvoiceText.h"

#include "invoices/InvoiceLabels.h"
#include "invoices/InvoiceNumber.h"
#include "invoices/Money.h"

#include <QRegularExpression>

namespace tessavo {

namespace {

using Field = InvoiceFields::Field;

// An amount as the text shows it: "¥1,886.79", "-¥100.00", "¥-100.00", "1886.79".
const QString amountPattern = QStringLiteral("(-?)\\s*¥?\\s*(-?[0-9][0-9,]*\\.[0-9]{2})(?![0-9])");

// `signGroup` is the first of amountPattern's two groups. The minus may be in either: "-¥100.00"
// has it in the first, "¥-100.00" in the second, and both give -10000 fen. A minus in both gives
// no amount.
std::optional<qint64> amountOf(const QRegularExpressionMatch& match, int signGroup) {
    QString digits = match.captured(signGroup + 1);
    const bool negative = !match.captured(signGroup).isEmpty();
    if (negative && digits.startsWith(QLatin1Char('-')))
        return std::nullopt;
    if (negative)
        digits.prepend(QLatin1Char('-'));
    return Money::parseYuan(digits);
}

QDate dateIn(const QString& text) {
    static const QRegularExpression date(
        InvoiceLabels::spacedPattern(QStringLiteral("开票日期")) +
        QStringLiteral("[\\s:]*([0-9]{4})\\s*(?:年\\s*([0-9]{1,2})\\s*月\\s*([0-9]{1,2})\\s*日|-([0-9]{2})-(["
                       "0-9]{2})(?![0-9]))"));
    // Only the first match is read. Groups 2 and 3 hold month and day of "2024年5月7日", groups 4 and
    // 5 those of "2024-05-07", so a filled group 2 tells the forms apart. For an impossible day,
    // such as February 30, QDate's constructor gives an invalid date.
    const QRegularExpressionMatch match = date.match(text);
    if (!match.hasMatch())
        return {};
    const int year = match.captured(1).toInt();
    const bool chinese = match.capturedLength(2) > 0;
    const int month = match.captured(chinese ? 2 : 4).toInt();
    const int day = match.captured(chinese ? 3 : 5).toInt();
    return QDate(year, month, day);
}

enum class Party { None, Buyer, Seller };

// The party whose mark stands last before `position`.
Party partyAt(const QString& text, qsizetype position) {
    static const QRegularExpression buyer = InvoiceLabels::spaced(QStringLiteral("购买方"));
    static const QRegularExpression seller = InvoiceLabels::spaced(QStringLiteral("销售方"));
    qsizetype lastBuyer = -1;
    qsizetype lastSeller = -1;
    // Only the text before the position is searched, so a mark further down cannot claim the
    // value. With buyer marks at 10 and 80 and a seller mark at 40, a value at 60 is the seller's
    // and one at 90 the buyer's.
    QRegularExpressionMatchIterator it = buyer.globalMatch(text.left(position));
    while (it.hasNext())
        lastBuyer = it.next().capturedStart();
    it = seller.globalMatch(text.left(position));
    while (it.hasNext())
        lastSeller = it.next().capturedStart();
    if (lastBuyer < 0 && lastSeller < 0)
        return Party::None;
    return lastBuyer > lastSeller ? Party::Buyer : Party::Seller;
}

// Names and tax numbers are collected in two separate passes, each match assigned by partyAt, so a
// name and its number need not stand together. The first value found for a party stays; later ones
// under the same mark change nothing.
void readParties(const QString& text, InvoiceFields& fields) {
    // A name runs to the line's end or to the next label on its line.
    // A classic invoice's cipher area (密码区: digits and "<>*+-/") may follow the buyer's name on its line.
    static const QRegularExpression name(
        InvoiceLabels::spacedPattern(QStringLiteral("名称")) +
        QStringLiteral("[ \\t]*:[ \\t]*([^\\n:]*?)\\s*(?=\\n|$|统一社会信用代码|纳税人识别号|地址|开户行|"
                       "\\s[密0-9<>*+\\-/])"));
    // A run of 21 capitals or digits gives no match, not its first 20: wherever the match stops,
    // the next character is one the lookahead refuses.
    static const QRegularExpression taxId(InvoiceLabels::spacedPattern(QStringLiteral("纳税人识别号")) +
                                          QStringLiteral("[\\s:]*([0-9A-Z]{15,20})(?![0-9A-Za-z])"));
    QRegularExpressionMatchIterator it = name.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // NFKC made the full-width brackets of registered names ("（滨江）") plain; they are put back.
        QString value = match.captured(1).trimmed();
        value.replace(QLatin1Char('('), QChar(0xFF08)).replace(QLatin1Char(')'), QChar(0xFF09));
        if (value.isEmpty())
            continue;
        switch (partyAt(text, match.capturedStart())) {
        case Party::Buyer:
            if (fields.buyerName.isEmpty())
                fields.buyerName = value;
            break;
        case Party::Seller:
            if (fields.sellerName.isEmpty())
                fields.sellerName = value;
            break;
        case Party::None:
            break;
        }
    }
    it = taxId.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        switch (partyAt(text, match.capturedStart())) {
        case Party::Buyer:
            if (fields.buyerTaxId.isEmpty())
                fields.buyerTaxId = match.captured(1);
            break;
        case Party::Seller:
            if (fields.sellerTaxId.isEmpty())
                fields.sellerTaxId = match.captured(1);
            break;
        case Party::None:
            break;
        }
    }
}

// amountPattern brings two groups each time it is used: in `sums` 1 and 2 are the amount, 3 and 4
// the tax. "合计 ¥100.00 ¥6.00" gives 10000 and 600 fen.
void readMoney(const QString& text, InvoiceFields& fields) {
    // "价税合计" holds "合计" too: the label must not follow "税".
    static const QRegularExpression sums(QStringLiteral("(?<!税)(?<!税\\s)合\\s*计[\\s:]*") + amountPattern +
                                         QStringLiteral("(?:\\s*(?:") + amountPattern +
                                         QStringLiteral("|\\*{3}))?"));
    static const QRegularExpression total(QStringLiteral("\\(\\s*小\\s*写\\s*\\)[\\s:]*") + amountPattern);
    const QRegularExpressionMatch sumsMatch = sums.match(text);
    if (sumsMatch.hasMatch()) {
        fields.amountFen = amountOf(sumsMatch, 1);
        // Group 4 is empty when the tax is "***" or absent; the tax then stays unknown and does
        // not become 0.
        if (sumsMatch.capturedLength(4) > 0)
            fields.taxFen = amountOf(sumsMatch, 3);
    }
    const QRegularExpressionMatch totalMatch = total.match(text);
    if (totalMatch.hasMatch())
        fields.totalFen = amountOf(totalMatch, 1);
    // Whole fen compare exactly, with no tolerance. 10000 + 600 against 10060 drops amount and tax
    // and keeps the total; when one of the three is unknown there is nothing to check and the
    // others stay.
    if (fields.amountFen && fields.taxFen && fields.totalFen &&
        *fields.amountFen + *fields.taxFen != *fields.totalFen) {
        fields.amountFen.reset();
        fields.taxFen.reset();
    }
}

} // namespace

InvoiceFields InvoiceText::read(const QString& firstPageText) {
    // This must come first: the patterns look for plain colons and brackets, as in "(小写)", where
    // the page may have full-width ones.
    const QString text = InvoiceLabels::normalized(firstPageText);
    InvoiceFields fields;
    const InvoiceNumber::Parts number = InvoiceNumber::read(text);
    fields.code = number.code;
    fields.number = number.number;
    fields.date = dateIn(text);
    // A till receipt has a "合计" too, and a name: only an invoice's parties and sums are read.
    static const QRegularExpression invoice = InvoiceLabels::spaced(QStringLiteral("发票"));
    if (invoice.match(text).hasMatch()) {
        readParties(text, fields);
        readMoney(text, fields);
    }

    // The title stands above the table of items; an item ("*运输服务*出租车费") names no kind.
    static const QRegularExpression items(QStringLiteral("项\\s*目\\s*名\\s*称|货\\s*物\\s*或\\s*应\\s*税"));
    // Without a heading of the items table the whole text is searched for the title.
    const QRegularExpressionMatch itemsMatch = items.match(text);
    fields.kind =
        InvoiceKinds::fromTitle(itemsMatch.hasMatch() ? text.left(itemsMatch.capturedStart()) : text);

    for (int f = 0; f < InvoiceFields::fieldCount; ++f) {
        if (fields.has(static_cast<Field>(f)))
            fields.setSource(static_cast<Field>(f), FieldSource::Text);
    }
    return fields;
}

} // namespace tessavo

/*
 * Converts between yuan as text and whole fen, in integers throughout. Both output forms share
 * withSign and differ only in prefix and grouping.
 */
#include "invoices/Money.h"

#include <QRegularExpression>

namespace tessavo {

namespace {

constexpr qint64 maxYuan = 10'000'000'000'000;

QString grouped(qint64 yuan) {
    QString digits = QString::number(yuan);
    // Commas go in from the right, so earlier positions stay valid: 1234567 gets one at 4, then at
    // 1.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return digits;
}

QString withSign(qint64 fen, QString (*whole)(qint64), const QString& prefix) {
    // The sign is taken off before dividing: -5 / 100 is 0, which would lose the minus of "-0.05".
    const qint64 magnitude = fen < 0 ? -fen : fen;
    return (fen < 0 ? QStringLiteral("-") : QString()) + prefix + whole(magnitude / 100) + QLatin1Char('.') +
           QString::number(magnitude % 100).rightJustified(2, QLatin1Char('0'));
}

} // namespace

std::optional<qint64> Money::parseYuan(const QString& text) {
    static const QRegularExpression amount(
        QStringLiteral("^(-?)([0-9]{1,3}(?:,[0-9]{3})+|[0-9]+)(?:\\.([0-9]{1,2}))?$"));
    const QRegularExpressionMatch match = amount.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    QString whole = match.captured(2);
    whole.remove(QLatin1Char(','));
    // Checked before converting, so that toLongLong cannot overflow.
    if (whole.size() > 14)
        return std::nullopt;
    const qint64 yuan = whole.toLongLong();
    if (yuan >= maxYuan)
        return std::nullopt;
    // Padded on the right: "100.5" has cents "50" and gives 10050; no decimals give "00".
    const qint64 cents = match.captured(3).leftJustified(2, QLatin1Char('0')).toLongLong();
    const qint64 fen = yuan * 100 + cents;
    return match.captured(1).isEmpty() ? fen : -fen;
}

QString Money::plain(qint64 fen) {
    return withSign(
        fen, [](qint64 yuan) { return QString::number(yuan); }, QString());
}

QString Money::display(qint64 fen) {
    return withSign(fen, grouped, QStringLiteral("¥"));
}

} // namespace tessavo

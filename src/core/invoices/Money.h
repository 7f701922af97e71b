#pragma once

#include <QString>

#include <optional>

namespace tessavo {

// Sums of yuan as whole fen (cents): exact where floating point is not (0.1 + 0.2), and summed without
// drift over hundreds of invoices.
class Money {
public:
    // "1886.79", "1,886.79", "-100.00", "100" or "100.5": plain or grouped digits, an optional minus and
    // at most two decimals. Empty for anything else (a third decimal, letters, a lone sign, "1,88.00",
    // an amount beyond 10^13 yuan).
    static std::optional<qint64> parseYuan(const QString& text);
    // 123456 → "1234.56", -5 → "-0.05": two decimals, no grouping, no sign of currency.
    static QString plain(qint64 fen);
    // 123456 → "¥1,234.56": as a claim shows it.
    static QString display(qint64 fen);
};

} // namespace tessavo

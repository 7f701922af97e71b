#pragma once

#include <QString>

#include <optional>

namespace tessavo {

// The room a sheet keeps free at its edges, as the user chose it ("打印边距").
struct SheetMargin {
    enum class Kind {
        None,    // the whole sheet, as the program always printed
        Printer, // the queue's own margins, read when a run starts
        Width,   // `millimetres` at every edge
    };
    // The widths a user may give; 0 is Kind::None.
    static constexpr double minMillimetres = 0.5;
    static constexpr double maxMillimetres = 30;

    Kind kind = Kind::None;
    double millimetres = 0;

    bool operator==(const SheetMargin&) const = default;

    // "none", "printer", or the width in millimetres ("5", "2.5"): how the preferences keep it and
    // tessavo-impose's --margin takes it. A width outside minMillimetres to maxMillimetres (or 0, which is
    // "none"), or any other text, reads as nothing.
    static std::optional<SheetMargin> fromText(const QString& text);
    QString toText() const;
};

} // namespace tessavo

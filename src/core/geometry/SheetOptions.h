#pragma once

#include "geometry/A4.h"
#include "geometry/Margins.h"
#include "geometry/SheetMargin.h"

namespace tessavo {

// How an invoice page reaches its sheet.
enum class SheetMode {
    Raster, // page 1 rendered at two pixels per point, drawn as an image
    Vector, // the page itself, placed as a form XObject: text stays text
};

// What happens to a file of more than one page.
enum class MultiPageMode {
    Skip,              // the skip line; nothing of the file is printed
    EachPageAnInvoice, // every page is measured and placed like a single-page file, in order
};

// The print options of one run. The defaults give the sheets that the program has always made.
struct SheetOptions {
    SheetMode mode = SheetMode::Raster;
    bool cutLines = false;  // a dashed line between the two halves of a pair sheet
    bool turnPages = false; // a quarter turn for a page that is drawn larger that way
    MultiPageMode multiPage = MultiPageMode::Skip;
    bool pack = false; // small pages at their true size, as many to a sheet as fit ("紧凑排版")
    bool summarySheet = false; // the run's summary sheet in front of its first batch ("打印汇总表")
    SheetMargin margin{};
    // The printer's own margins, for SheetMargin::Kind::Printer: read from the print system when a run
    // starts, not saved.
    Margins printerMargins{};

    bool operator==(const SheetOptions&) const = default;

    Margins margins() const {
        switch (margin.kind) {
        case SheetMargin::Kind::None:
            return {};
        case SheetMargin::Kind::Printer:
            return printerMargins;
        case SheetMargin::Kind::Width:
            return Margins::uniform(margin.millimetres * 72 / 25.4);
        }
        return {};
    }
    // The part of the A4 sheet that pages are laid out in.
    Box area() const { return margins().inside(Box{0, 0, a4::width, a4::height}); }
};

} // namespace tessavo

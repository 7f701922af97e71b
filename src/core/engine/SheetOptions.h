#pragma once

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

    bool operator==(const SheetOptions&) const = default;
};

} // namespace tessavo

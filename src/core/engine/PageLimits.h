#pragma once

#include <QtGlobal>

namespace tessavo {

// How many invoice pages one file and one run may give. A PDF may name one page many thousand times in
// a few kilobytes, so the page count a file claims is no measure of its size; these caps lie far beyond
// any real pile of invoices (a bundle of a few dozen pages, a run of a few hundred) and stop such a file
// before it turns into thousands of batches.
struct PageLimits {
    // Pages of one multi-page file placed as invoices of their own.
    static constexpr qint64 perFile = 500;
    // Pages a run places, over all its files.
    static constexpr qint64 perRun = 20'000;
    // The window asks before a run that would print more sheets than this.
    static constexpr qint64 askAboveSheets = 200;
};

} // namespace tessavo

#pragma once

#include "imposition/Lookahead.h"
#include "imposition/SheetStep.h"

#include <QList>

namespace tessavo {

// Which pages of a run share a sheet. The run hands the rule each page to place, measured and named, in
// list order, and adds the sheets the rule gives back in the order given, each after its line.
class SheetRule {
public:
    virtual ~SheetRule() = default;

    // The steps that `page` completes; a rule may hold pages back for a later sheet.
    virtual QList<SheetStep> add(const LookaheadPtr& page) = 0;
    // The steps for the pages still held back, at the end of the list.
    virtual QList<SheetStep> finish() = 0;
    // The pages held back, whose requests are of no use once a run ends early.
    virtual QList<LookaheadPtr> held() const = 0;
};

} // namespace tessavo

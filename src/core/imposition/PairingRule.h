#pragma once

#include "imposition/SheetRule.h"

namespace tessavo {

// The sheets the program has always made: two small invoices (isSmallInvoice) share a sheet, top half
// then bottom half, in list order; a large one gets a sheet of its own at once while a small one waits
// for its partner, unless the waiting one is a page of a file placed page by page (a goods list must not
// print before its invoice); a small one left at the end gets the top half of a sheet alone.
class PairingRule : public SheetRule {
public:
    QList<SheetStep> add(const LookaheadPtr& page) override;
    QList<SheetStep> finish() override;
    QList<LookaheadPtr> held() const override;

private:
    SheetStep _lone();

    LookaheadPtr _waiting; // a small invoice waiting for its partner
};

} // namespace tessavo

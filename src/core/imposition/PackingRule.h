#pragma once

#include "imposition/SheetRule.h"
#include "layout/SheetPacker.h"

#include <QHash>

namespace tessavo {

// Packed sheets ("紧凑排版"): the pages go through a SheetPacker as they come (small ones at their size,
// as many to a sheet as fit), and each sheet is added once no later page can go on it. A sheet of one
// page too large to share one reads "直通: <name>", any other "拼版: <name> + <name> + ...". The pages
// of a file placed page by page keep their order, on the same or consecutive sheets.
class PackingRule : public SheetRule {
public:
    explicit PackingRule(const PackOptions& options)
        : _packer(options) {}

    QList<SheetStep> add(const LookaheadPtr& page) override;
    QList<SheetStep> finish() override;
    QList<LookaheadPtr> held() const override;

private:
    QList<SheetStep> _steps(const QList<PackedSheet>& sheets);

    SheetPacker _packer;
    qsizetype _added = 0;
    QHash<qsizetype, LookaheadPtr> _held; // by the index the packer gives each piece
};

} // namespace tessavo

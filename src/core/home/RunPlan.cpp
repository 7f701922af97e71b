/*
 * Estimates a run from its checks and options. One pass sorts the files by verdict into counters
 * and page totals, the totals become sheets and the sheets become batches; the summary line is
 * worded from those numbers.
 */
#include "home/RunPlan.h"

#include "layout/SheetPacker.h"

#include <algorithm>

namespace tessavo {

RunPlan RunPlan::of(const QList<FileCheck>& checks, qint64 batchPageLimit, const SheetOptions& options) {
    RunPlan plan;
    plan.files = checks.size();
    qsizetype small = 0;
    SheetPacker packer(PackOptions::forRun(options));
    qsizetype packed = 0;
    for (const FileCheck& check : checks) {
        switch (check.verdict) {
        case FileCheck::Verdict::Checking:
            ++plan.checking;
            break;
        case FileCheck::Verdict::Small:
        case FileCheck::Verdict::Large:
        case FileCheck::Verdict::EachPage:
            small += check.smallPages * check.copies;
            plan.sheets += check.largePages * check.copies;
            // Each copy is an invoice of its own to the packer, as it is to the run.
            for (int copy = 0; options.pack && copy < check.copies; ++copy) {
                // Pages of a file that places several are flagged, as PackingRule does with
                // keptWithItsFile, so that both pack alike.
                for (const QSizeF& size : check.placedSizes)
                    packed += packer.add(size, check.placedSizes.size() > 1).size();
            }
            break;
        case FileCheck::Verdict::MultiPage:
            ++plan.skipped;
            break;
        case FileCheck::Verdict::Unreadable:
            ++plan.unreadable;
            break;
        }
    }
    // The packer was given the placed pages itself, so its count replaces the large pages added up
    // above. Pairing rounds up instead: 5 small and 2 large pages give 3 + 2 = 5 sheets.
    if (options.pack)
        plan.sheets = packed + packer.finish().size();
    else
        plan.sheets += (small + 1) / 2;
    const qint64 perBatch = std::max<qint64>(1, batchPageLimit);
    // Rounds up: 5 sheets at 2 a batch are (5 + 1) / 2 = 3 batches.
    plan.batches = qsizetype((plan.sheets + perBatch - 1) / perBatch);
    return plan;
}

QString RunPlan::summary() const {
    if (files == 0)
        return {};
    // Files still being checked add no sheets yet, so a total shown now could be too low.
    if (checking > 0)
        return QStringLiteral("正在检查文件… %1/%2").arg(files - checking).arg(files);
    QString line = QStringLiteral("A4 纸 %1 张 · %2 个批次").arg(sheets).arg(batches);
    if (skipped > 0)
        line += QStringLiteral(" · 跳过 %1 个").arg(skipped);
    if (unreadable > 0)
        line += QStringLiteral(" · 无法读取 %1 个").arg(unreadable);
    return line;
}

} // namespace tessavo

#pragma once

#include "geometry/SheetOptions.h"
#include "intake/FileCheck.h"

#include <QList>
#include <QString>

namespace tessavo {

// What a run of the list would make, from the files' checks: the same pairing as the engine (small
// invoices pair in list order, a large one takes a sheet, multi-page files are skipped or give their
// pages as invoices), or with `options.pack` the same packing (the margins as the options know them:
// a printer's are only read when its run starts). A file's copies count as that many invoices; `files`
// counts files.
struct RunPlan {
    qsizetype files = 0;
    qsizetype checking = 0;
    qsizetype sheets = 0;
    qsizetype batches = 0;
    qsizetype skipped = 0;
    qsizetype unreadable = 0;

    // A limit below 1 gives one sheet per batch, as in the engine.
    static RunPlan of(const QList<FileCheck>& checks, qint64 batchPageLimit,
                      const SheetOptions& options = {});

    // One line for the list's header: "A4 纸 3 张 · 1 个批次 · 跳过 1 个 · 无法读取 2 个", or how far the
    // checks are while some are running; empty for an empty list.
    QString summary() const;

    bool operator==(const RunPlan&) const = default;
};

} // namespace tessavo

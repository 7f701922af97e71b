#pragma once

#include "geometry/SheetOptions.h"

#include <QString>
#include <QtGlobal>

namespace tessavo {

// How many pages of a measured file the run places as invoices, from page 1 on: a single-page file is
// one invoice; a file of more pages is skipped (0: the skip line) unless each page is an invoice. A
// count below 1 is skipped in either mode. The count comes from the file, which may claim a million
// pages: callers take the pages one at a time rather than list them.
qint64 invoicePageCount(qint64 pageCount, MultiPageMode mode);

// How the log lines name page pageIndex (0 is page 1) of a file placed page by page: "<display name>
// 第 <n> 页". A single-page file keeps its display name, so its lines read as they always have.
QString invoicePageName(const QString& displayName, qint64 pageIndex, qint64 pageCount);

} // namespace tessavo

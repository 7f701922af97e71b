#include "engine/InvoicePages.h"

namespace tessavo {

qint64 invoicePageCount(qint64 pageCount, MultiPageMode mode) {
    if (pageCount == 1)
        return 1;
    if (pageCount < 1 || mode == MultiPageMode::Skip)
        return 0;
    return pageCount;
}

QString invoicePageName(const QString& displayName, qint64 pageIndex, qint64 pageCount) {
    if (pageCount == 1)
        return displayName;
    return displayName + QStringLiteral(" 第 ") + QString::number(pageIndex + 1) + QStringLiteral(" 页");
}

} // namespace tessavo

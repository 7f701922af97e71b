#include "summary/RunSummarySheet.h"

#include "errors/MessageError.h"
#include "summary/BatchFront.h"
#include "summary/SummarySheet.h"

#include <QGuiApplication>

namespace tessavo {

QByteArray RunSummarySheet::inFront(const QList<SummaryInvoice>& invoices, const QByteArray& batch,
                                    qsizetype* sheetsAdded) {
    // Text is laid out with the system's fonts, which only a GUI application has: without one Qt would
    // end the process.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw MessageError(QStringLiteral("无法生成汇总表: 没有可用的字体（需要图形界面）"));
    const QByteArray front = SummarySheet::pdf(InvoiceSummary(SummaryInvoice::fieldsOf(invoices)));
    if (front.isEmpty())
        throw MessageError(QStringLiteral("无法生成汇总表"));
    const QByteArray joined = BatchFront::prepend(front, batch);
    if (sheetsAdded)
        *sheetsAdded = BatchFront::pageCount(front);
    return joined;
}

QString RunSummarySheet::logLine(const QList<SummaryInvoice>& invoices, const QString& batchName) {
    const InvoiceSummary summary(SummaryInvoice::fieldsOf(invoices));
    return QStringLiteral("汇总表放在 %1 最前面: 共 %2 张发票，").arg(batchName).arg(summary.count()) +
           summary.planSentence();
}

} // namespace tessavo

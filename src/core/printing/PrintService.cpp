/*
 * Gives each method that is not pure virtual an answer already finished when returned, so a
 * subclass that knows no printers need only implement printPdf(), and callers get an ordinary
 * future.
 */
#include "printing/PrintService.h"

namespace tessavo {

QFuture<QList<SystemPrinter>> PrintService::printers() {
    return QtFuture::makeReadyFuture(QList<SystemPrinter>());
}

QFuture<QString> PrintService::printerProblem(const QString& printer) {
    return QtFuture::makeReadyFuture(printer.isEmpty()
                                         ? QStringLiteral("There is no default printer")
                                         : QStringLiteral("The printer %1 does not exist").arg(printer));
}

QFuture<Margins> PrintService::printableMargins(const QString&) {
    return QtFuture::makeReadyFuture(Margins());
}

} // namespace tessavo

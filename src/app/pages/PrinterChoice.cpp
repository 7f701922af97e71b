#include "pages/PrinterChoice.h"

#include "async/Tasks.h"
#include "config/PreferencesService.h"
#include "printing/PrintService.h"
#include "ui/Fonts.h"

#include <QComboBox>
#include <QCoro/QCoroFuture>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace tessavo {

namespace {

const QString defaultPrinterText = QStringLiteral("系统默认打印机");

struct Listing {
    QPointer<PrinterChoice> choice;
    std::shared_ptr<PrintService> service;
    std::function<void(const QList<SystemPrinter>&)> fill;
};

// Fills the choice once the service has listed its printers; an error lists none. Takes ownership of
// `raw` (async/Tasks.h, rule 2).
QCoro::Task<> listPrinters(Listing* raw) {
    const std::unique_ptr<Listing> listing(raw);
    QList<SystemPrinter> printers;
    try {
        printers = co_await listing->service->printers();
    } catch (...) {
        // The print system cannot be asked now: the saved choice and the default stay offered.
    }
    if (listing->choice)
        listing->fill(printers);
}

} // namespace

PrinterChoice::PrinterChoice(PreferencesService& prefs, std::shared_ptr<PrintService> printService,
                             std::function<void()> changed, QWidget* parent)
    : QWidget(parent)
    , _prefs(prefs)
    , _changed(std::move(changed))
    , _title(new QLabel(QStringLiteral("打印机")))
    , _list(new QComboBox) {
    setObjectName(QStringLiteral("printerChoice"));
    _title->setFont(scaledFont(_title->font(), 16.0 / 14));
    _list->setObjectName(QStringLiteral("printerList"));
    _list->setMinimumHeight(36);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(8);
    column->addWidget(_title);
    column->addWidget(_list);

    _fill({});
    connect(_list, &QComboBox::activated, this, &PrinterChoice::_choose);
    if (printService) {
        _listed = false;
        startDetached(
            listPrinters(new Listing{this, std::move(printService),
                                     [this](const QList<SystemPrinter>& printers) { _fill(printers); }}));
    }
}

void PrinterChoice::_fill(const QList<SystemPrinter>& printers) {
    const QString saved = _prefs.printerName();
    _list->clear();
    _list->addItem(defaultPrinterText, QString());
    for (const SystemPrinter& printer : printers) {
        QString text = printer.name;
        if (!printer.description.isEmpty() && printer.description != printer.name)
            text += QStringLiteral(" — ") + printer.description;
        if (printer.isDefault)
            text += QStringLiteral("（默认）");
        _list->addItem(text, printer.name);
    }
    if (!saved.isEmpty() && _list->findData(saved) < 0)
        _list->addItem(saved + (printers.isEmpty() ? QString() : QStringLiteral("（未找到）")), saved);
    _list->setCurrentIndex(std::max(0, _list->findData(saved)));
    _listed = true;
    emit listed();
}

void PrinterChoice::_choose(int index) {
    _prefs.setPrinterName(_list->itemData(index).toString());
    if (_changed)
        _changed();
}

} // namespace tessavo

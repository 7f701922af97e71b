#include "pages/HistoryPage.h"

#include "async/Tasks.h"
#include "history/HistoryStore.h"
#include "invoices/Money.h"
#include "log/VisibleText.h"
#include "platform/FileChooser.h"
#include "protocol/AppError.h"
#include "ui/ColorScheme.h"
#include "ui/IconButton.h"
#include "ui/ScreenFrame.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tessavo {

namespace {

enum Column {
    TimeColumn,
    OutcomeColumn,
    PrinterColumn,
    BatchColumn,
    FileColumn,
    NumberColumn,
    KindColumn,
    DateColumn,
    SellerColumn,
    TotalColumn,
    ColumnCount
};
enum ItemRole { InvoiceIdRole = Qt::UserRole + 1, PathRole };

QString localTime(const QDateTime& utc) {
    return utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString fileName(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

// An invoice number for people: a classic invoice's code and number apart. The fields' number where it
// was read (or typed), else the number the invoice was known by when fields were not kept yet.
QString numberText(const InvoiceFile& file) {
    if (file.fields.has(InvoiceFields::Field::Number)) {
        return file.fields.code.isEmpty() ? file.fields.number
                                          : file.fields.code + QLatin1Char(' ') + file.fields.number;
    }
    QString text = file.invoiceNumber;
    return text.replace(QLatin1Char(':'), QLatin1Char(' '));
}

} // namespace

HistoryPage::HistoryPage(HistoryStore* store, std::shared_ptr<FileChooser> chooser,
                         std::function<void(const QStringList&)> putBack, QWidget* parent)
    : QWidget(parent)
    , _store(store)
    , _chooser(std::move(chooser))
    , _putBackPaths(std::move(putBack)) {
    setObjectName(QStringLiteral("historyPage"));
    setAutoFillBackground(true);
    const ScreenFrame frame = ScreenFrame::build(this, QStringLiteral("历史记录"));
    _appBar = frame.appBar;
    _back = frame.back;
    connect(_back, &IconButton::clicked, this, &HistoryPage::backRequested);

    _filter = new QLineEdit;
    _filter->setObjectName(QStringLiteral("historyFilter"));
    _filter->setPlaceholderText(QStringLiteral("按文件名、发票号码、销售方、类型、日期或金额筛选"));
    _filter->setClearButtonEnabled(true);
    _filter->setMinimumHeight(34);
    _putBack = new QPushButton(QStringLiteral("放回文件列表"));
    _putBack->setObjectName(QStringLiteral("putBackButton"));
    _export = new QPushButton(QStringLiteral("导出 CSV"));
    _export->setObjectName(QStringLiteral("exportButton"));
    _summary = new QPushButton(QStringLiteral("汇总表"));
    _summary->setObjectName(QStringLiteral("historySummaryButton"));
    connect(_summary, &QPushButton::clicked, this, [this] {
        QList<InvoiceRecord> chosen;
        for (const QTreeWidgetItem* item : _selectedInvoices())
            chosen.append(_shownRecords.value(item->data(0, InvoiceIdRole).toLongLong()));
        emit summaryRequested(chosen);
    });
    for (QPushButton* button : {_putBack, _summary, _export}) {
        button->setMinimumHeight(34);
        button->setCursor(Qt::PointingHandCursor);
    }

    _tree = new QTreeWidget;
    _tree->setObjectName(QStringLiteral("historyTree"));
    _tree->setColumnCount(ColumnCount);
    _tree->setHeaderLabels(
        {QStringLiteral("时间"), QStringLiteral("结果"), QStringLiteral("打印机"), QStringLiteral("批次"),
         QStringLiteral("文件"), InvoiceFields::label(InvoiceFields::Field::Number),
         InvoiceFields::label(InvoiceFields::Field::Kind), InvoiceFields::label(InvoiceFields::Field::Date),
         InvoiceFields::label(InvoiceFields::Field::SellerName),
         InvoiceFields::label(InvoiceFields::Field::Total)});
    _tree->headerItem()->setTextAlignment(TotalColumn, Qt::AlignRight | Qt::AlignVCenter);
    _tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    _tree->setUniformRowHeights(true);
    _tree->setAlternatingRowColors(true);
    // Room around the cells: the columns are sized to their contents.
    _tree->setStyleSheet(QStringLiteral("QTreeView::item { padding: 4px 10px 4px 2px; }"));
    _tree->header()->setStretchLastSection(false);
    _tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // A stretched file column took all the width the fields need; the file's full path is its tooltip.
    _tree->header()->setSectionResizeMode(FileColumn, QHeaderView::Interactive);
    _tree->header()->resizeSection(FileColumn, 220);
    _tree->setTextElideMode(Qt::ElideMiddle);

    _message = ScreenFrame::secondaryLabel(this);
    _message->setObjectName(QStringLiteral("historyMessage"));

    auto* tools = new QHBoxLayout;
    tools->setSpacing(12);
    tools->addWidget(_filter, 1);
    tools->addWidget(_putBack);
    tools->addWidget(_summary);
    tools->addWidget(_export);

    frame.body->addLayout(tools);
    frame.body->addWidget(_tree, 1);
    frame.body->addWidget(_message);

    connect(_filter, &QLineEdit::textChanged, this, [this] { startDetached(reload()); });
    connect(_tree, &QTreeWidget::itemSelectionChanged, this, &HistoryPage::_updateButtons);
    connect(_putBack, &QPushButton::clicked, this, &HistoryPage::putBackSelected);
    connect(_export, &QPushButton::clicked, this, [this] { startDetached(exportCsv()); });
    _updateButtons();
    startDetached(reload());
}

HistoryPage::~HistoryPage() = default;

QCoro::Task<> HistoryPage::reload() {
    const quint64 generation = ++_generation;
    if (!_store) {
        _message->setText(QStringLiteral("打印历史不可用"));
        emit reloaded();
        co_return;
    }
    QPointer<HistoryPage> guard(this);
    HistoryStore* store = _store;
    const InvoiceQuery query{_filter->text().trimmed(), shownInvoices};
    QList<RunRecord> runs;
    QList<InvoiceRecord> invoices;
    QString failure;
    try {
        runs = co_await store->runs();
        // The store lives as long as the page, not as long as this task.
        if (!guard)
            co_return;
        invoices = co_await store->invoices(query);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!guard || generation != _generation)
        co_return;
    if (failure.isEmpty()) {
        _show(runs, invoices);
    } else {
        _tree->clear();
        _message->setText(QStringLiteral("无法读取打印历史: ") + failure);
    }
    _updateButtons();
    emit reloaded();
}

void HistoryPage::_show(const QList<RunRecord>& runs, const QList<InvoiceRecord>& invoices) {
    QHash<qint64, QList<const InvoiceRecord*>> byRun;
    for (const InvoiceRecord& invoice : invoices)
        byRun[invoice.runId].append(&invoice);
    _tree->clear();
    _shownRecords.clear();
    for (const RunRecord& run : runs) {
        const QList<const InvoiceRecord*> own = byRun.value(run.id);
        if (own.isEmpty())
            continue;
        auto* runItem = new QTreeWidgetItem(_tree);
        runItem->setText(TimeColumn, localTime(run.startedAt));
        runItem->setText(OutcomeColumn, shownWords(run.mode));
        runItem->setText(PrinterColumn, run.printer);
        runItem->setText(FileColumn, QStringLiteral("%1 张发票").arg(own.size()));
        QFont bold = runItem->font(TimeColumn);
        bold.setBold(true);
        for (int column = 0; column < ColumnCount; ++column)
            runItem->setFont(column, bold);
        for (const InvoiceRecord* invoice : own) {
            auto* item = new QTreeWidgetItem(runItem);
            item->setText(TimeColumn, localTime(invoice->recordedAt));
            item->setText(OutcomeColumn, shownWords(invoice->outcome));
            item->setText(PrinterColumn, invoice->printer);
            item->setText(BatchColumn, invoice->batchName);
            item->setText(FileColumn, fileName(invoice->file.filePath));
            item->setToolTip(FileColumn, invoice->file.filePath);
            item->setText(NumberColumn, numberText(invoice->file));
            const InvoiceFields& fields = invoice->file.fields;
            item->setText(KindColumn, visibleText(fields.text(InvoiceFields::Field::Kind)));
            item->setText(DateColumn, fields.text(InvoiceFields::Field::Date));
            item->setText(SellerColumn, visibleText(fields.text(InvoiceFields::Field::SellerName)));
            item->setText(TotalColumn, fields.totalFen ? Money::display(*fields.totalFen) : QString());
            item->setTextAlignment(TotalColumn, Qt::AlignRight | Qt::AlignVCenter);
            if (const QString disagreement = fields.disagreementText(); !disagreement.isEmpty()) {
                for (const int column : {NumberColumn, DateColumn, TotalColumn})
                    item->setToolTip(column, disagreement);
            }
            item->setData(0, InvoiceIdRole, invoice->id);
            _shownRecords.insert(invoice->id, *invoice);
            item->setData(0, PathRole, invoice->file.filePath);
            if (invoice->outcome == InvoiceOutcome::Failed)
                item->setForeground(OutcomeColumn, ColorScheme::forPalette(palette()).error);
            else if (invoice->outcome == InvoiceOutcome::Unknown)
                item->setForeground(OutcomeColumn, ColorScheme::forPalette(palette()).warning);
        }
        runItem->setExpanded(true);
    }
    QString text = invoices.isEmpty() ? QStringLiteral("没有记录")
                                      : QStringLiteral("共 %1 条发票记录").arg(invoices.size());
    if (invoices.size() >= shownInvoices)
        text += QStringLiteral("（只显示最近的 %1 条，可用筛选查找更早的）").arg(shownInvoices);
    _message->setText(text);
}

QList<QTreeWidgetItem*> HistoryPage::_selectedInvoices() const {
    QList<QTreeWidgetItem*> chosen;
    for (int top = 0; top < _tree->topLevelItemCount(); ++top) {
        QTreeWidgetItem* run = _tree->topLevelItem(top);
        for (int child = 0; child < run->childCount(); ++child) {
            QTreeWidgetItem* item = run->child(child);
            if (run->isSelected() || item->isSelected())
                chosen.append(item);
        }
    }
    return chosen;
}

void HistoryPage::_updateButtons() {
    _putBack->setEnabled(!_selectedInvoices().isEmpty());
    _summary->setEnabled(_putBack->isEnabled());
    _export->setEnabled(_store && _tree->topLevelItemCount() > 0);
    _filter->setEnabled(_store != nullptr);
}

void HistoryPage::putBackSelected() {
    QStringList paths;
    QSet<QString> seen;
    for (const QTreeWidgetItem* item : _selectedInvoices()) {
        const QString path = item->data(0, PathRole).toString();
        if (!seen.contains(path)) {
            seen.insert(path);
            paths.append(path);
        }
    }
    if (paths.isEmpty())
        return;
    if (_putBackPaths)
        _putBackPaths(paths);
    emit backRequested();
}

QCoro::Task<> HistoryPage::exportCsv() {
    if (!_store || !_chooser)
        co_return;
    QPointer<HistoryPage> guard(this);
    HistoryStore* store = _store;
    QList<qint64> ids;
    for (const QTreeWidgetItem* item : _selectedInvoices())
        ids.append(item->data(0, InvoiceIdRole).toLongLong());
    const InvoiceQuery query{_filter->text().trimmed(), -1};
    const QString suggested =
        QStringLiteral("打印历史_%1.csv").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    QString text;
    try {
        const std::optional<QString> path = co_await _chooser->pickSaveFile(suggested);
        if (!path || !guard)
            co_return;
        qsizetype written = 0;
        if (ids.isEmpty())
            written = co_await store->exportCsv(*path, query);
        else
            written = co_await store->exportCsv(*path, ids);
        text = QStringLiteral("已导出 %1 条记录: ").arg(written) + *path;
    } catch (...) {
        text = QStringLiteral("导出失败: ") + errorText(std::current_exception());
    }
    if (guard)
        _message->setText(text);
}

} // namespace tessavo

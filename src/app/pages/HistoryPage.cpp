/*
 * Builds a table screen over the print history and keeps its columns, buttons and status line in
 * step with what is loaded and selected. Text typed in the filter starts reload(), which has the
 * model read the store again; the rows then pass through a sorting proxy to the view. Row numbers
 * in the view are therefore proxy rows, and _selectedInvoices() maps them back before asking the
 * model for records. Putting back, the summary and the export all start from that selection.
 * reload() and exportCsv() are coroutines that may outlive the page, so each checks a guarded
 * pointer after waiting.
 */
#include "pages/HistoryPage.h"

#include "async/Tasks.h"
#include "history/HistoryModel.h"
#include "history/HistoryStore.h"
#include "platform/FileChooser.h"
#include "protocol/AppError.h"
#include "ui/ColorScheme.h"
#include "ui/IconButton.h"
#include "ui/ScreenFrame.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace tessavo {

namespace {

using Column = HistoryModel::Column;

// Room around a cell's text: the style sheet's padding and the view's margins.
constexpr int cellPadding = 12;
// The narrowest the file and the seller columns get before less useful columns give way.
constexpr int sharedMinimum = 100;

} // namespace

HistoryPage::HistoryPage(HistoryStore* store, std::shared_ptr<FileChooser> chooser,
                         std::function<void(const QStringList&)> putBack, QWidget* parent)
    : QWidget(parent)
    , _store(store)
    , _chooser(std::move(chooser))
    , _putBackPaths(std::move(putBack)) {
    setObjectName(QStringLiteral("historyPage"));
    // A child widget paints no background by default, and the screen this page is laid over would
    // show through.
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
    connect(_summary, &QPushButton::clicked, this, [this] { emit summaryRequested(_selectedInvoices()); });
    for (QPushButton* button : {_putBack, _summary, _export}) {
        button->setMinimumHeight(34);
        button->setCursor(Qt::PointingHandCursor);
    }

    _model = new HistoryModel(store, this);
    _sorted = new QSortFilterProxyModel(this);
    _sorted->setSourceModel(_model);
    _sorted->setSortRole(HistoryModel::SortRole);
    // Affects string keys only; numbers and dates are still compared by value.
    _sorted->setSortLocaleAware(true);

    _view = new QTreeView;
    _view->setObjectName(QStringLiteral("historyView"));
    _view->setModel(_sorted);
    _view->setRootIsDecorated(false);
    _view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    _view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Lets the view measure one row and reuse its height, which keeps long histories quick to lay
    // out.
    _view->setUniformRowHeights(true);
    _view->setAlternatingRowColors(true);
    _view->setStyleSheet(QStringLiteral("QTreeView::item { padding: 4px 6px 4px 3px; }"));
    // A file's name keeps its start and its ending (often the invoice's number or date), a seller its
    // name and its company form; the full text is the tooltip.
    _view->setTextElideMode(Qt::ElideMiddle);
    _view->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView* header = _view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // A mode can be set for a single column only once that column exists, so this has to follow
    // setModel().
    header->setSectionResizeMode(Column::FileColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(Column::SellerColumn, QHeaderView::Stretch);
    header->setMinimumSectionSize(36);
    // Newest first, as read; a click on a header sorts by that column.
    header->setSortIndicator(Column::TimeColumn, Qt::DescendingOrder);
    // Turning sorting on sorts at once by the header's current indicator, so the indicator has to
    // be set before this.
    _view->setSortingEnabled(true);
    // The viewport is watched rather than the view: a vertical scroll bar that appears narrows the
    // viewport while the view keeps its size.
    _view->viewport()->installEventFilter(this);
    _fitColumns();

    _message = ScreenFrame::secondaryLabel(this);
    _message->setObjectName(QStringLiteral("historyMessage"));

    auto* tools = new QHBoxLayout;
    tools->setSpacing(12);
    tools->addWidget(_filter, 1);
    tools->addWidget(_putBack);
    tools->addWidget(_summary);
    tools->addWidget(_export);

    frame.body->addLayout(tools);
    frame.body->addWidget(_view, 1);
    frame.body->addWidget(_message);

    const ColorScheme colors = ColorScheme::forPalette(palette());
    _model->setOutcomeColors(colors.error, colors.warning);

    // Each edit starts a reading without waiting for the one before, so several can be under way
    // together; reload() shows nothing for one whose result is false.
    connect(_filter, &QLineEdit::textChanged, this, [this] { startDetached(reload()); });
    // setModel() gives the view a new selection model, so this connection must come after it, and
    // would have to be made again if the model were replaced.
    connect(_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &HistoryPage::_updateButtons);
    connect(_view, &QWidget::customContextMenuRequested, this, &HistoryPage::_showRowMenu);
    connect(_putBack, &QPushButton::clicked, this, &HistoryPage::putBackSelected);
    connect(_export, &QPushButton::clicked, this, [this] { startDetached(exportCsv()); });
    _updateButtons();
    // Comes last because the coroutine starts running inside this call and uses the filter, the
    // model, the message and the buttons.
    startDetached(reload());
}

HistoryPage::~HistoryPage() = default;

// Works everything out afresh from the current font and viewport width, so a column hidden earlier
// can return. It also resets the fitted columns, so a width the user has dragged lasts until the
// next fit.
void HistoryPage::_fitColumns() {
    const QFontMetrics metrics(_view->font());
    const auto widthOf = [&metrics](const QString& text) {
        return metrics.horizontalAdvance(text) + cellPadding;
    };
    QHeaderView* header = _view->header();
    // Must start at zero: the sum below runs over every column, including the two stretched ones
    // that are never fitted.
    std::array<int, HistoryModel::ColumnCount> widths{};
    const auto fit = [this, header, &widthOf, &widths](int column, const QString& sample) {
        const QString title = _model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        // A title leaves room for the sort arrow.
        widths[column] = std::max(widthOf(sample), widthOf(title) + 10);
        header->resizeSection(column, widths[column]);
    };
    fit(Column::TimeColumn, QStringLiteral("2024-12-31 23:59"));
    fit(Column::OutcomeColumn, QStringLiteral("已打印"));
    // Most people print to one printer, and a batch's name only tells the runs' batches apart: they
    // matter least, and are whole on hover.
    fit(Column::PrinterColumn, QStringLiteral("打印"));
    fit(Column::BatchColumn, QStringLiteral("批次_1"));
    // A classic invoice's code and number, the longest: a digital invoice's 20 digits are narrower.
    fit(Column::NumberColumn, QStringLiteral("031001900111 12345678"));
    // The longest kinds ("电子发票（增值税专用发票）") are elided; the common ones fit.
    fit(Column::KindColumn, QStringLiteral("增值税普通发票"));
    fit(Column::DateColumn, QStringLiteral("2024-12-31"));
    fit(Column::TotalColumn, QStringLiteral("¥99,999.99"));

    // Where the file and the seller would be too narrow to tell one from another, the columns that
    // matter least give way, the printer first, and come back as the page widens.
    const int available = _view->viewport()->width();
    int fixed = 0;
    for (const int width : widths)
        fixed += width; // the file's and the seller's are 0
    // For example, with 760 available and 620 fixed, 140 is short of 200 and the printer is
    // hidden. If it was 50 wide, fixed becomes 570, and 190 still hides the batch. If that was 60
    // wide, 250 is left and the kind stays. Once one column has room, fixed stops changing, so
    // those after it are shown too.
    for (const int column : {Column::PrinterColumn, Column::BatchColumn, Column::KindColumn}) {
        const bool room = available - fixed >= 2 * sharedMinimum;
        header->setSectionHidden(column, !room);
        if (!room)
            fixed -= widths[column];
    }
}

bool HistoryPage::eventFilter(QObject* watched, QEvent* event) {
    if (_view && watched == _view->viewport() && event->type() == QEvent::Resize)
        _fitColumns();
    // The event is only observed: the base class returns false, so the viewport still handles its
    // own resize.
    return QWidget::eventFilter(watched, event);
}

void HistoryPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Change events can arrive before the constructor has made the view. The model is made before
    // the view, so this one test covers both.
    if (!_view)
        return;
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        _fitColumns();
    if (event->type() == QEvent::PaletteChange) {
        const ColorScheme colors = ColorScheme::forPalette(palette());
        _model->setOutcomeColors(colors.error, colors.warning);
    }
}

QCoro::Task<> HistoryPage::reload() {
    QPointer<HistoryPage> guard(this);
    _model->setFilter(_filter->text());
    const bool shown = co_await _model->reload();
    // The page may have been destroyed during the wait, so the guard is tested before any member
    // is touched.
    if (!guard || !shown)
        co_return;
    _message->setText(_model->statusText());
    _updateButtons();
    emit reloaded();
}

QList<InvoiceRecord> HistoryPage::_selectedInvoices() const {
    QList<InvoiceRecord> chosen;
    const QItemSelectionModel* selection = _view->selectionModel();
    for (int row = 0; row < _sorted->rowCount(); ++row) {
        // True only when the whole row is selected, which the view's row selection and
        // selectRunOf() both ensure.
        if (selection->isRowSelected(row))
            chosen.append(_model->invoice(_sorted->mapToSource(_sorted->index(row, 0)).row()));
    }
    return chosen;
}

void HistoryPage::selectRunOf(int row) {
    const QVariant run = _sorted->index(row, 0).data(HistoryModel::RunIdRole);
    if (!run.isValid())
        return;
    QItemSelection rows;
    // Sorting by another column can scatter a run, so every row is compared, not just the
    // neighbours. The selection is applied in one call at the end.
    for (int other = 0; other < _sorted->rowCount(); ++other) {
        const QModelIndex first = _sorted->index(other, 0);
        if (first.data(HistoryModel::RunIdRole) == run)
            rows.select(first, _sorted->index(other, HistoryModel::ColumnCount - 1));
    }
    _view->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
}

void HistoryPage::_showRowMenu(const QPoint& at) {
    const QModelIndex index = _view->indexAt(at);
    if (!index.isValid())
        return;
    QMenu menu(this);
    const int row = index.row();
    menu.addAction(QStringLiteral("选中同一次打印的全部发票"), this, [this, row] { selectRunOf(row); });
    menu.exec(_view->viewport()->mapToGlobal(at));
}

// Called on selection changes and also after each reading, since the row count can change without
// the selection doing so. Export needs rows but no selection, because exportCsv() then falls back
// to the filter.
void HistoryPage::_updateButtons() {
    _putBack->setEnabled(_view->selectionModel()->hasSelection());
    _summary->setEnabled(_putBack->isEnabled());
    _export->setEnabled(_store && _model->rowCount() > 0);
    _filter->setEnabled(_store != nullptr);
}

// Keeps the first occurrence of each path: selected rows with files a, b, a give a, b. With
// nothing selected the page stays open.
void HistoryPage::putBackSelected() {
    QStringList paths;
    QSet<QString> seen;
    for (const InvoiceRecord& invoice : _selectedInvoices()) {
        const QString& path = invoice.file.filePath;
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
    // The selection and the filter are copied before the first wait, so changes made while the
    // chooser is open do not alter what is exported.
    QList<qint64> ids;
    for (const InvoiceRecord& invoice : _selectedInvoices())
        ids.append(invoice.id);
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
        // The path is appended after arg() has run, so a "%1" in a file name is not taken for a
        // placeholder.
        text = QStringLiteral("已导出 %1 条记录: ").arg(written) + *path;
    } catch (...) {
        text = QStringLiteral("导出失败: ") + errorText(std::current_exception());
    }
    if (guard)
        _message->setText(text);
}

} // namespace tessavo

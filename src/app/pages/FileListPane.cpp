/*
 * Builds the pane that shows the queued files as a sortable list, and turns clicks, keys and menu
 * choices into calls on the shared page state or its file model. The state owns which file is
 * selected and the pane keeps no copy of it. The view sits on a sorting proxy, so row numbers from
 * the view or its delegate are proxy rows and must go through fileInRow before they name a file.
 * Changes come back as model and plan signals, on which syncRows and syncPlan refresh the title,
 * the footer and the plan line.
 */
#include "pages/FileListPane.h"

#include "invoices/InvoiceSummary.h"
#include "async/Tasks.h"
#include "home/FileListModel.h"
#include "home/HomePageState.h"
#include "pages/CopiesMenu.h"
#include "pages/FileRowDelegate.h"
#include "ui/ColorScheme.h"
#include "ui/IconButton.h"
#include "ui/Icons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QHeaderView>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tessavo {

namespace {

// The button has no parent yet; the header's layout gives it one when bar() installs that layout
// on its widget.
IconButton* headerButton(Icon icon, const QString& tip, const char* name, const QColor& color) {
    auto* button = new IconButton(icon, tip);
    button->setObjectName(QLatin1String(name));
    button->setIconShape(icon, color);
    return button;
}

// The name is what the pane's stylesheet selects on, and WA_StyledBackground has the plain widget
// draw the background and border given there. setLayout also makes the new widget the parent of
// all that the layout holds.
QWidget* bar(QLayout* layout, const char* name) {
    auto* widget = new QWidget;
    widget->setObjectName(QLatin1String(name));
    widget->setAttribute(Qt::WA_StyledBackground);
    widget->setLayout(layout);
    return widget;
}

} // namespace

// Most children are made without a parent and get one from a layout or the stack in the body.
// _footer is not in this list: the body sets it, so syncRows, which uses it, may run only after
// that.
FileListPane::FileListPane(HomePageState& state, QWidget* parent)
    : QWidget(parent)
    , _state(state)
    , _model(&state.fileList())
    , _title(new QLabel)
    , _plan(new QLabel)
    , _addFile(headerButton(Icon::AddFile, QStringLiteral("添加文件"), "addFileButton",
                            ColorScheme::forPalette(palette()).primary))
    , _addFolder(headerButton(Icon::AddFolder, QStringLiteral("添加文件夹"), "addFolderButton",
                              ColorScheme::forPalette(palette()).primary))
    , _area(new QStackedWidget)
    , _hint(new QLabel(QStringLiteral("拖拽 PDF 文件到此处")))
    , _sorted(new QSortFilterProxyModel(this))
    , _list(new QTreeView)
    , _clear(new QPushButton(QStringLiteral("Clear"))) {
    setObjectName(QStringLiteral("fileListPane"));
    const ColorScheme scheme = ColorScheme::forPalette(palette());
    // The rules go by object name, so the names given below and those passed to bar() must match
    // them.
    setStyleSheet(QStringLiteral("#fileListHeader, #fileListFooter, #runPlan { background: %1; }"
                                 "#runPlan { border-bottom: 1px solid %2; color: %3; }"
                                 "#fileListHeader { border-bottom: 1px solid %2; }"
                                 "#fileListFooter { border-top: 1px solid %2; }")
                      .arg(scheme.paneHeader.name(), scheme.divider.name(), scheme.onSurfaceVariant.name()));

    auto* folderIcon = new QLabel;
    folderIcon->setPixmap(
        makeIcon(Icon::FolderOpen, ColorScheme::forPalette(palette()).primary).pixmap(22, 22));
    _title->setObjectName(QStringLiteral("fileListTitle"));
    QFont bold = _title->font();
    bold.setBold(true);
    _title->setFont(bold);
    auto* headerLayout = new QHBoxLayout;
    headerLayout->setContentsMargins(12, 6, 6, 6);
    _plan->setObjectName(QStringLiteral("runPlan"));
    QFont small = _plan->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    _plan->setFont(small);
    // Hidden until syncPlan has a text to show, so that an empty line takes no height.
    _plan->hide();
    // Under the header, the pane's whole width: the line is longer than the room beside the buttons.
    _plan->setWordWrap(true);
    _plan->setContentsMargins(14, 4, 8, 4);
    headerLayout->addWidget(folderIcon);
    headerLayout->addWidget(_title);
    headerLayout->addStretch();
    headerLayout->addWidget(_addFile);
    headerLayout->addWidget(_addFolder);

    _hint->setObjectName(QStringLiteral("dropHint"));
    _hint->setAlignment(Qt::AlignCenter);
    QPalette grey = _hint->palette();
    grey.setColor(QPalette::WindowText, scheme.dividerPressed);
    _hint->setPalette(grey);

    _list->setObjectName(QStringLiteral("fileList"));
    _sorted->setSourceModel(_model);
    _sorted->setSortRole(FileListModel::SortRole);
    _sorted->setSortLocaleAware(true);
    // The model comes before the column settings below: the header has its sections only once it
    // knows the model's columns.
    _list->setModel(_sorted);
    auto* delegate = new FileRowDelegate(_list);
    // The name column draws the whole file: icon, name, marks, the check's tag and the bin.
    _list->setItemDelegateForColumn(FileListModel::Name, delegate);
    _list->setColumnHidden(FileListModel::Check, true);
    _list->setColumnHidden(FileListModel::Printed, true);
    _list->setRootIsDecorated(false);
    _list->setItemsExpandable(false);
    _list->setIndentation(0);
    // Every row has the same height, so the view lays out nothing it does not show.
    _list->setUniformRowHeights(true);
    // The view's own selection is off because the selected file lives in the state; the delegate
    // paints the highlight from SelectedRole.
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    // A field is corrected in its cell: double-click or F2.
    _list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    QHeaderView* header = _list->header();
    header->setStretchLastSection(false);
    // Clicks go to sortBy instead of the view's built-in sorting, since a third click has to bring
    // back the list's own order.
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Section -1 means no arrow, which matches a proxy that has not been sorted yet.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setMinimumSectionSize(48);
    header->setSectionResizeMode(FileListModel::Name, QHeaderView::Stretch);
    // Narrow enough that the name keeps most of the pane at the window's usual width; each field is
    // cut with "…" and whole in its cell's tooltip and editor.
    const QFontMetrics metrics(font());
    // The widths are measured from sample texts in the pane's font, plus some pixels of margin, so
    // they follow the font size.
    header->resizeSection(FileListModel::Kind, metrics.horizontalAdvance(QStringLiteral("增值税普通发票")) + 12);
    header->resizeSection(FileListModel::Date, metrics.horizontalAdvance(QStringLiteral("2024-05-20")) + 16);
    header->resizeSection(FileListModel::Seller, metrics.horizontalAdvance(QStringLiteral("杭州样本服务有")) + 12);
    header->resizeSection(FileListModel::Total, metrics.horizontalAdvance(QStringLiteral("¥12,345.67")) + 16);
    connect(header, &QHeaderView::sectionClicked, this, &FileListPane::sortBy);
    // Without a horizontal scroll bar, fields that find no room have to be hidden; fitColumns does
    // that.
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport is watched for its resizes, the list itself, further down, for its keys;
    // eventFilter tells the two apart.
    _list->viewport()->installEventFilter(this);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setMouseTracking(true);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Arrows move the selection, Delete removes the selected file, + and - or 1 to 9 set its copies
    // (see eventFilter).
    _list->setFocusPolicy(Qt::StrongFocus);
    _list->installEventFilter(this);
    _list->setContextMenuPolicy(Qt::CustomContextMenu);
    _area->addWidget(_hint);
    _area->addWidget(_list);

    _clear->setObjectName(QStringLiteral("clearFilesButton"));
    _clear->setIcon(makeIcon(Icon::ClearAll));
    _clear->setCursor(Qt::PointingHandCursor);
    auto* footerLayout = new QHBoxLayout;
    footerLayout->setContentsMargins(8, 6, 8, 6);
    footerLayout->addWidget(_clear);
    _footer = bar(footerLayout, "fileListFooter");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar(headerLayout, "fileListHeader"));
    layout->addWidget(_plan);
    // The stretch of 1 gives the rows or the hint all the height that the bars leave.
    layout->addWidget(_area, 1);
    layout->addWidget(_footer);

    // The delegate draws only the name column, so this covers clicks there; the other columns are
    // handled by the view's clicked signal below.
    connect(delegate, &FileRowDelegate::rowClicked, this, [this](int row) {
        if (const QueuedFilePtr file = fileInRow(row))
            _state.selectFile(file);
    });
    connect(delegate, &FileRowDelegate::deleteClicked, this, [this](int row) {
        if (const QueuedFilePtr file = fileInRow(row))
            _state._removeFile(file);
    });
    // A click below the last row has an invalid index and so row -1; the handler ends when no file
    // comes back for it.
    connect(_list, &QTreeView::customContextMenuRequested, this, [this](const QPoint& at) {
        const QueuedFilePtr file = fileInRow(_list->indexAt(at).row());
        if (!file)
            return;
        // Selected first, so that the highlighted row is the one the menu acts on.
        _state.selectFile(file);
        QMenu* menu = rowMenu(file);
        // rowMenu leaves the menu to its caller, and popup() returns while the menu is still open,
        // so the menu deletes itself on closing.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(_list->viewport()->mapToGlobal(at));
    });
    // The name column is left out because its delegate reports its own clicks, and one on the bin
    // must remove the file without selecting it.
    connect(_list, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() != FileListModel::Name)
            if (const QueuedFilePtr file = fileInRow(index.row()))
                _state.selectFile(file);
    });
    connect(_clear, &QPushButton::clicked, &_state, &HomePageState::_clearFiles);
    connect(_model, &FileListModel::rowsInserted, this, &FileListPane::syncRows);
    connect(_model, &FileListModel::rowsRemoved, this, &FileListPane::syncRows);
    connect(_model, &FileListModel::modelReset, this, &FileListPane::syncRows);
    // The plan line has two sources, the run's plan and the invoice fields, and a change of either
    // one rewrites it.
    connect(&_state.currentPlan(), &CurrentPlan::changed, this, &FileListPane::syncPlan);
    connect(_model, &FileListModel::fieldsChanged, this, &FileListPane::syncPlan);
    // The state outlives its screen's buttons, and the pick steps log their own errors.
    connect(_addFile, &IconButton::clicked, &_state, [this] { startDetached(_state._pickFiles()); });
    connect(_addFolder, &IconButton::clicked, &_state, [this] { startDetached(_state._pickFolder()); });
    // The signals tell only of later changes, so both are called once for what the state already
    // holds.
    syncRows();
    syncPlan();
}

// Returning true keeps a key from the tree view, which would otherwise apply its own navigation
// and type-to-search. The keys handled here are consumed even when no file is selected. A resize
// is only observed and goes on to the viewport.
bool FileListPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _list->viewport() && event->type() == QEvent::Resize) {
        fitColumns();
        return false;
    }
    if (watched != _list || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    // Arrows follow the rows as shown, sorted or not.
    const int rows = _sorted->rowCount();
    // The selected file's row is found in the model and then mapped to the row where the proxy
    // shows it; -1 stands for no selection.
    const int selectedRow = _model->rowOf(_state.selectedFile());
    const int current =
        selectedRow < 0 ? -1 : _sorted->mapFromSource(_model->index(selectedRow, 0)).row();
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // This must come before the clamp, whose upper bound would be -1 for an empty list, below
        // its lower bound of 0.
        if (rows == 0)
            return true;
        const bool down = static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down;
        // With five rows and nothing selected, Down goes to row 0 and Up to row 4. From row 4,
        // Down gives 5, which is clamped back to 4, so the ends do not wrap round.
        const int next = current < 0 ? (down ? 0 : rows - 1) : std::clamp(current + (down ? 1 : -1), 0, rows - 1);
        _state.selectFile(fileInRow(next));
        // F2 then corrects the field of that row in the column last used (the kind at first).
        const int column = _list->currentIndex().column() > FileListModel::Printed ? _list->currentIndex().column()
                                                                                   : int(FileListModel::Kind);
        // The current index only tells the view which cell F2 edits; the highlight comes from
        // selectFile above.
        _list->setCurrentIndex(_sorted->index(next, column));
        _list->scrollTo(_sorted->index(next, 0));
        return true;
    }
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (current >= 0)
            _state._removeFile(fileInRow(current));
        return true;
    case Qt::Key_Plus:
    case Qt::Key_Equal: // + without Shift on most keyboards
    case Qt::Key_Minus:
        if (current >= 0) {
            const int step = static_cast<QKeyEvent*>(event)->key() == Qt::Key_Minus ? -1 : 1;
            _model->setCopies(fileInRow(current), _model->copiesOf(fileInRow(current)) + step);
        }
        return true;
    default: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The digit keys have consecutive codes, so Key_5 minus Key_0 gives 5 copies. 0 is outside
        // the range and goes on to the view.
        if (key >= Qt::Key_1 && key <= Qt::Key_9) {
            if (current >= 0)
                _model->setCopies(fileInRow(current), key - Qt::Key_0);
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    }
}

// addMenu does not take ownership of a submenu, so the copies menu gets `menu` as its parent and
// is deleted with it. The pane as parent removes a menu that is still there when the pane goes.
QMenu* FileListPane::rowMenu(const QueuedFilePtr& file) {
    auto* menu = new QMenu(this);
    menu->addMenu(new CopiesMenu(*_model, file, menu));
    return menu;
}

// Runs on each resize of the viewport. At a width of 600 the total, date and seller are shown and
// the kind is hidden; below 440 only the total is left beside the name.
void FileListPane::fitColumns() {
    // The name keeps room to be read: the fields come in as the pane widens, the total first, the kind
    // last; dragging the divider brings the others back.
    const int width = _list->viewport()->width();
    _list->setColumnHidden(FileListModel::Total, false);
    _list->setColumnHidden(FileListModel::Date, width < 440);
    _list->setColumnHidden(FileListModel::Seller, width < 560);
    _list->setColumnHidden(FileListModel::Kind, width < 680);
}

// Sorted by a field, the view's row 0 may be row 7 of the list, so using a view row directly on
// the model would pick another file. Column 0 serves for the lookup, as the whole row belongs to
// one file.
QueuedFilePtr FileListPane::fileInRow(int row) const {
    return _model->fileAt(_sorted->mapToSource(_sorted->index(row, 0)).row());
}

// The step is worked out from the proxy's present column and order: a new field starts ascending,
// the same one turns descending, then the sorting ends. Columns up to Printed are not fields and
// end it at once.
void FileListPane::sortBy(int column) {
    QHeaderView* header = _list->header();
    const bool field = column > FileListModel::Printed;
    const bool wasAscending = _sorted->sortColumn() == column && _sorted->sortOrder() == Qt::AscendingOrder;
    const bool wasDescending = _sorted->sortColumn() == column && _sorted->sortOrder() == Qt::DescendingOrder;
    if (!field || wasDescending) {
        // Sorting by column -1 makes the proxy show the source model's order again. The header's
        // arrow is set separately, so the two calls belong together.
        _sorted->sort(-1);
        header->setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    const Qt::SortOrder order = wasAscending ? Qt::DescendingOrder : Qt::AscendingOrder;
    _sorted->sort(column, order);
    header->setSortIndicator(column, order);
}

// Covers all that depends on the number of files: with none, the drop hint replaces the rows and
// the footer with its button is hidden.
void FileListPane::syncRows() {
    const qsizetype count = _model->rowCount();
    _title->setText(QStringLiteral("文件列表 (%1)").arg(count));
    _area->setCurrentWidget(count == 0 ? static_cast<QWidget*>(_hint) : _list);
    _footer->setVisible(count > 0);
}

// The total is added only when count() exceeds unknownTotals(): 3 against 1 adds it, 2 against 2
// does not. An empty plan stays empty whatever the totals, and so hides the line.
void FileListPane::syncPlan() {
    QString plan = _state.currentPlan().plan().summary();
    // The claim's total beside the sheets, once some invoice's total is known: a list of files that
    // are no invoices has nothing to add up.
    if (const InvoiceSummary sum = _model->summary(); !plan.isEmpty() && sum.count() > sum.unknownTotals())
        plan += QStringLiteral(" · ") + sum.planSentence();
    _plan->setText(plan);
    _plan->setVisible(!plan.isEmpty());
}

} // namespace tessavo

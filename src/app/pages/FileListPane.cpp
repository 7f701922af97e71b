#include "pages/FileListPane.h"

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
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tessavo {

namespace {

IconButton* headerButton(Icon icon, const QString& tip, const char* name, const QColor& color) {
    auto* button = new IconButton(icon, tip);
    button->setObjectName(QLatin1String(name));
    button->setIconShape(icon, color);
    return button;
}

QWidget* bar(QLayout* layout, const char* name) {
    auto* widget = new QWidget;
    widget->setObjectName(QLatin1String(name));
    widget->setAttribute(Qt::WA_StyledBackground);
    widget->setLayout(layout);
    return widget;
}

} // namespace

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
    , _list(new QListView)
    , _clear(new QPushButton(QStringLiteral("Clear"))) {
    setObjectName(QStringLiteral("fileListPane"));
    const ColorScheme scheme = ColorScheme::forPalette(palette());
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
    _list->setModel(_model);
    auto* delegate = new FileRowDelegate(_list);
    _list->setItemDelegate(delegate);
    // Every row has the same height, so the view lays out nothing it does not show.
    _list->setUniformItemSizes(true);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setEditTriggers(QAbstractItemView::NoEditTriggers);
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
    layout->addWidget(_area, 1);
    layout->addWidget(_footer);

    connect(delegate, &FileRowDelegate::rowClicked, this, [this](int row) {
        if (const QueuedFilePtr file = _model->fileAt(row))
            _state.selectFile(file);
    });
    connect(delegate, &FileRowDelegate::deleteClicked, this, [this](int row) {
        if (const QueuedFilePtr file = _model->fileAt(row))
            _state._removeFile(file);
    });
    connect(_list, &QListView::customContextMenuRequested, this, [this](const QPoint& at) {
        const QueuedFilePtr file = _model->fileAt(_list->indexAt(at).row());
        if (!file)
            return;
        _state.selectFile(file);
        QMenu* menu = rowMenu(file);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(_list->viewport()->mapToGlobal(at));
    });
    connect(_clear, &QPushButton::clicked, &_state, &HomePageState::_clearFiles);
    connect(_model, &FileListModel::rowsInserted, this, &FileListPane::syncRows);
    connect(_model, &FileListModel::rowsRemoved, this, &FileListPane::syncRows);
    connect(_model, &FileListModel::modelReset, this, &FileListPane::syncRows);
    connect(&_state.currentPlan(), &CurrentPlan::changed, this, &FileListPane::syncPlan);
    // The state outlives its screen's buttons, and the pick steps log their own errors.
    connect(_addFile, &IconButton::clicked, &_state, [this] { startDetached(_state._pickFiles()); });
    connect(_addFolder, &IconButton::clicked, &_state, [this] { startDetached(_state._pickFolder()); });
    syncRows();
    syncPlan();
}

bool FileListPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _list || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const QList<QueuedFilePtr>& files = _state.files();
    const qsizetype current = files.indexOf(_state.selectedFile());
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (files.isEmpty())
            return true;
        const bool down = static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down;
        const qsizetype next = current < 0
                                   ? (down ? 0 : files.size() - 1)
                                   : std::clamp<qsizetype>(current + (down ? 1 : -1), 0, files.size() - 1);
        _state.selectFile(files.at(next));
        _list->scrollTo(_model->index(int(next), 0));
        return true;
    }
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (current >= 0)
            _state._removeFile(files.at(current));
        return true;
    case Qt::Key_Plus:
    case Qt::Key_Equal: // + without Shift on most keyboards
    case Qt::Key_Minus:
        if (current >= 0) {
            const int step = static_cast<QKeyEvent*>(event)->key() == Qt::Key_Minus ? -1 : 1;
            _model->setCopies(files.at(current), _model->copiesOf(files.at(current)) + step);
        }
        return true;
    default: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key >= Qt::Key_1 && key <= Qt::Key_9) {
            if (current >= 0)
                _model->setCopies(files.at(current), key - Qt::Key_0);
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    }
}

QMenu* FileListPane::rowMenu(const QueuedFilePtr& file) {
    auto* menu = new QMenu(this);
    menu->addMenu(new CopiesMenu(*_model, file, menu));
    return menu;
}

void FileListPane::syncRows() {
    const qsizetype count = _model->rowCount();
    _title->setText(QStringLiteral("文件列表 (%1)").arg(count));
    _area->setCurrentWidget(count == 0 ? static_cast<QWidget*>(_hint) : _list);
    _footer->setVisible(count > 0);
}

void FileListPane::syncPlan() {
    const QString plan = _state.currentPlan().plan().summary();
    _plan->setText(plan);
    _plan->setVisible(!plan.isEmpty());
}

} // namespace tessavo

#include "pages/LogPanel.h"

#include "home/HomePageState.h"
#include "ui/ColorScheme.h"
#include "ui/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessavo {

namespace {
const QColor consoleBackground(0x1E, 0x1E, 0x1E);
const QColor consoleText(0xD4, 0xD4, 0xD4);
} // namespace

LogPanel::LogPanel(HomePageState& state, QWidget* parent)
    : QWidget(parent)
    , _state(state)
    , _view(new QPlainTextEdit)
    , _clear(new QToolButton) {
    setObjectName(QStringLiteral("logPanel"));

    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("logHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    // A style sheet, not a palette: the splitters above style their whole subtree with sheets, and a
    // sheet-styled subtree takes its colours from sheets.
    const ColorScheme scheme = ColorScheme::forPalette(palette());
    // The "×" keeps its light glyph on a faint light fill under the pointer, where the style's own
    // hover fill would hide it.
    header->setStyleSheet(QStringLiteral("#logHeader { background: %1; } #logHeader QLabel { color: %2; }"
                                         "#clearLogButton { border: none; border-radius: 4px; padding: 2px; }"
                                         "#clearLogButton:hover { background: rgba(255, 255, 255, 40); }"
                                         "#clearLogButton:pressed { background: rgba(255, 255, 255, 70); }")
                              .arg(scheme.console.name(), scheme.onConsole.name()));
    auto* title = new QLabel(QStringLiteral("控制台日志"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(12);
    title->setFont(titleFont);
    _clear->setObjectName(QStringLiteral("clearLogButton"));
    _clear->setIcon(makeIcon(Icon::Close, scheme.onConsole));
    _clear->setToolTip(QStringLiteral("清空日志"));
    _clear->setAutoRaise(true);
    _clear->setIconSize({16, 16});
    _clear->setCursor(Qt::PointingHandCursor);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 4, 6, 4);
    headerLayout->addWidget(title);
    headerLayout->addStretch();
    headerLayout->addWidget(_clear);

    _view->setObjectName(QStringLiteral("logView"));
    _view->setReadOnly(true);
    // Entries are plain text to read: no selection, no caret, no drops of their own (the window's drop
    // target takes files dropped here).
    _view->setTextInteractionFlags(Qt::NoTextInteraction);
    _view->setFocusPolicy(Qt::NoFocus);
    _view->setAcceptDrops(false);
    _view->setUndoRedoEnabled(false);
    _view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    _view->setFrameShape(QFrame::NoFrame);
    _view->viewport()->setCursor(Qt::ArrowCursor);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(11);
    _view->setFont(mono);
    QPalette viewPalette = _view->palette();
    viewPalette.setColor(QPalette::Base, consoleBackground);
    viewPalette.setColor(QPalette::Text, consoleText);
    _view->setPalette(viewPalette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(_view, 1);

    connect(_clear, &QToolButton::clicked, &_state, &HomePageState::clearLogs);
    const LogModel& log = _state.log();
    connect(&log, &LogModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { append(first, last); });
    connect(&log, &LogModel::modelReset, _view, &QPlainTextEdit::clear);
    if (log.rowCount() > 0)
        append(0, log.rowCount() - 1);
}

void LogPanel::append(int first, int last) {
    const QStringList& lines = _state.log().lines();
    QScrollBar* bar = _view->verticalScrollBar();
    const int position = bar->value();
    QTextCursor cursor(_view->document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    for (int i = first; i <= last; ++i) {
        if (i > 0)
            cursor.insertBlock();
        // A line break inside a message starts a new row of the same entry.
        cursor.insertText(lines[i]);
    }
    cursor.endEditBlock();
    bar->setValue(position);
}

void LogPanel::scrollToEnd() {
    QMetaObject::invokeMethod(
        this, [this] { _view->verticalScrollBar()->setValue(_view->verticalScrollBar()->maximum()); },
        Qt::QueuedConnection);
}

} // namespace tessavo

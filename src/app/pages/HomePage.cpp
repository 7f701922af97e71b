#include "pages/HomePage.h"

#include "app/AppDefaults.h"
#include "async/Tasks.h"
#include "config/PreferencesService.h"
#include "history/HistoryStore.h"
#include "log/VisibleText.h"
#include "pages/FileListPane.h"
#include "pages/LogPanel.h"
#include "pages/PreviewPane.h"
#include "pages/RunProgressView.h"
#include "pages/SettingsDialog.h"
#include "pages/StatusLine.h"
#include "ui/AppBar.h"
#include "ui/DropArea.h"
#include "ui/IconButton.h"
#include "ui/Icons.h"
#include "ui/StartButton.h"
#include "ui/WeightedSplitter.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessavo {

namespace {

// The names a pre-start question lists, one a line, cut after eight: the dialog must fit on the screen,
// and the rows show every name.
QString shortList(const QStringList& names) {
    constexpr qsizetype shown = 8;
    // One name a line: a line break inside a name must not pass for a line of its own.
    QStringList visible;
    for (const QString& name : names.mid(0, shown))
        visible.append(visibleText(name));
    QString list = visible.join(QLatin1Char('\n'));
    if (names.size() > shown)
        list += QStringLiteral("\n……另有 %1 个").arg(names.size() - shown);
    return list;
}

enum class Cancel { Yes, Default, No };

// A modal question with the given choices in order, then (unless `cancel` is No) the standard Cancel
// button. The first choice is the default, or Cancel when `cancel` is Default; without a Cancel button,
// Escape gives the first choice. Returns the index of the choice clicked, -1 for Cancel or a closed box.
int ask(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
        const QList<QPair<QString, QMessageBox::ButtonRole>>& choices, Cancel cancel = Cancel::Yes) {
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    QList<QPushButton*> buttons;
    for (const auto& [label, role] : choices)
        buttons.append(box.addButton(label, role));
    QPushButton* cancelButton = cancel == Cancel::No ? nullptr : box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(cancel == Cancel::Default ? cancelButton : buttons.constFirst());
    if (cancel == Cancel::No)
        box.setEscapeButton(buttons.constFirst());
    box.exec();
    return int(buttons.indexOf(box.clickedButton()));
}

} // namespace

HomePage::HomePage(HomePageState::Facilities facilities, PreferencesService& prefs, QWidget* parent)
    : QWidget(parent)
    , _askPrinterProblem([this](const QString& problem) { return askPrinterProblem(this, problem); })
    , _askPrintedBefore([this](const QStringList& files) { return askPrintedBefore(this, files); })
    , _askUnreadable([this](const QStringList& names) { return askUnreadable(this, names); })
    , _askManySheets([this](qsizetype sheets) { return askManySheets(this, sheets); })
    , _askDamagedHistory([this](const QString& path) { return askDamagedHistory(this, path); })
    , _prefs(prefs)
    , _printService(facilities.printService)
    , _state(std::make_unique<HomePageState>(facilities)) {
    setObjectName(QStringLiteral("homePage"));
    _state->setChangedFileQuestion([this](const QString& name, const QDateTime& printedAt) {
        return askChangedPrinted(this, name, printedAt);
    });

    _vertical = new WeightedSplitter(Qt::Vertical, {0.8, 0.2}, {{{0.2, 0.9}, {0.1, 0.8}}});
    _vertical->setObjectName(QStringLiteral("logSplit"));
    _vertical->addPane(_buildMainContent());
    _vertical->addPane(_buildLogPanel());
    _logPanel->hide();

    _body = new DropArea;
    _body->setObjectName(QStringLiteral("dropArea"));
    _body->setContent(_vertical);

    const auto previewFolder = facilities.temporaryFolder;
    _statusLine =
        new StatusLine(*_state, [previewFolder] { return previewFolder ? previewFolder() : QString(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildAppBar());
    layout->addWidget(_body, 1);
    layout->addWidget(_statusLine);

    connect(_body, &DropArea::dragEntered, _state.get(), [this] { _state->setDragging(true); });
    connect(_body, &DropArea::dragLeft, _state.get(), [this] { _state->setDragging(false); });
    connect(_body, &DropArea::dropped, _state.get(), &HomePageState::dropPaths);
    connect(_state.get(), &HomePageState::draggingChanged, _body, &DropArea::setHighlighted);
    connect(_state.get(), &HomePageState::showLogChanged, this, &HomePage::syncLogShown);
    // The log keeps its place as lines come in; only a failure, which opens it, brings its end in view.
    connect(_state.get(), &HomePageState::runFailed, _logPanel, &LogPanel::scrollToEnd);
    PrintSession& session = _state->session();
    connect(&session, &PrintSession::started, this, &HomePage::syncStart);
    connect(&session, &PrintSession::finished, this, &HomePage::syncStart);
    connect(&session, &PrintSession::modeChanged, this, &HomePage::syncStart);
    connect(_state.get(), &HomePageState::startingChanged, this, &HomePage::syncStart);
    connect(&session, &PrintSession::progress, _runProgress, &RunProgressView::sync);
    syncStart();
    syncLogShown(_state->showLog());
}

HomePage::~HomePage() {
    // The panes refer to the state: they go first.
    delete _body;
    delete _runProgress;
    delete _statusLine;
}

QWidget* HomePage::_buildMainContent() {
    _horizontal = new WeightedSplitter(Qt::Horizontal, {0.3, 0.7}, {{{0.1, 0.9}, {0.1, 0.9}}});
    _horizontal->setObjectName(QStringLiteral("mainSplit"));
    _horizontal->addPane(_buildFileList());
    _horizontal->addPane(_buildPdfPreview());
    _horizontal->applyWeights();
    return _horizontal;
}

QWidget* HomePage::_buildFileList() {
    return _fileList = new FileListPane(*_state);
}

QWidget* HomePage::_buildPdfPreview() {
    return _preview = new PreviewPane(*_state);
}

QWidget* HomePage::_buildLogPanel() {
    // Built once and kept in step with the log while hidden: showing it then costs nothing, however long
    // the log has grown.
    return _logPanel = new LogPanel(*_state);
}

QWidget* HomePage::buildAppBar() {
    auto* bar = new AppBar(AppDefaults::applicationName);
    bar->setObjectName(QStringLiteral("appBar"));
    _start = new StartButton;
    _runProgress = new RunProgressView(_state->session().runProgress(), [this] { _state->stopPrinting(); });
    _settings = new IconButton(Icon::Settings, QStringLiteral("设置"));
    _settings->setObjectName(QStringLiteral("settingsButton"));
    _logToggle = new IconButton(Icon::Eye, QStringLiteral("显示日志"));
    _logToggle->setObjectName(QStringLiteral("logToggle"));
    _about = new IconButton(Icon::Info, QStringLiteral("关于"));
    _about->setObjectName(QStringLiteral("aboutButton"));
    _history = new IconButton(Icon::History, QStringLiteral("历史记录"));
    _history->setObjectName(QStringLiteral("historyButton"));
    _sheetPreview = new QPushButton(makeIcon(Icon::Preview), QStringLiteral("预览排版"));
    _sheetPreview->setObjectName(QStringLiteral("sheetPreviewButton"));
    bar->addControl(_runProgress);
    bar->addControl(_sheetPreview);
    bar->addControl(_start);
    bar->addControl(_settings);
    bar->addControl(_history);
    _summary = new IconButton(Icon::Summary, QStringLiteral("汇总表"));
    _summary->setObjectName(QStringLiteral("summaryButton"));
    bar->addControl(_summary);
    connect(_summary, &IconButton::clicked, this, &HomePage::summaryRequested);
    bar->addControl(_logToggle);
    bar->addControl(_about);

    connect(_settings, &IconButton::clicked, this, &HomePage::_showSettingsDialog);
    connect(_about, &IconButton::clicked, this, &HomePage::aboutRequested);
    connect(_history, &IconButton::clicked, this, &HomePage::historyRequested);
    connect(_logToggle, &IconButton::clicked, _state.get(), &HomePageState::toggleLog);
    connect(_start, &QPushButton::clicked, _state.get(), [this] {
        // The start logs what the user needs; its questions are this page's dialogs, and the page
        // outlives them (the state ends the start when it goes).
        startDetached(_state->start(*this));
    });
    connect(_sheetPreview, &QPushButton::clicked, _state.get(), [this] {
        // As the start: the questions are this page's dialogs, and the state ends the task when it goes.
        startDetached([](HomePageState* state, StartQuestions* questions) -> QCoro::Task<> {
            co_await state->previewSheets(*questions);
        }(_state.get(), this));
    });
    connect(&_state->preparedRun(), &PreparedRun::stateChanged, this, [this](PreparedRun::State state) {
        if (state == PreparedRun::State::Making)
            emit sheetPreviewRequested();
    });
    return bar;
}

HomePage::PrinterProblemAnswer HomePage::askPrinterProblem(QWidget* parent, const QString& problem) {
    const int answer =
        ask(parent, QMessageBox::Warning, QStringLiteral("没有可用的打印机"),
            QStringLiteral("打印机现在不能接收这次的批次:\n%1\n\n可以改为预览（生成 PDF 并打开），或者取消。")
                .arg(problem),
            {{QStringLiteral("改为预览"), QMessageBox::AcceptRole}});
    return answer == 0 ? PrinterProblemAnswer::Preview : PrinterProblemAnswer::Cancel;
}

HomePage::PrintedBeforeAnswer HomePage::askPrintedBefore(QWidget* parent, const QStringList& files) {
    const int answer = ask(parent, QMessageBox::Question, QStringLiteral("有已打印过的发票"),
                           QStringLiteral("列表中有 %1 个文件以前打印过（内容或发票号码相同）:\n%2\n\n"
                                          "跳过这些文件，还是仍然打印？")
                               .arg(files.size())
                               .arg(shortList(files)),
                           {{QStringLiteral("跳过已打印的"), QMessageBox::AcceptRole},
                            {QStringLiteral("仍然打印"), QMessageBox::DestructiveRole}});
    if (answer == 0)
        return PrintedBeforeAnswer::Skip;
    return answer == 1 ? PrintedBeforeAnswer::PrintAnyway : PrintedBeforeAnswer::Cancel;
}

bool HomePage::askChangedPrinted(QWidget* parent, const QString& name, const QDateTime& printedAt) {
    // No cancel here: the run is under way, and leaving the file out is the safe answer.
    const int answer = ask(parent, QMessageBox::Question, QStringLiteral("文件已变化"),
                           QStringLiteral("%1 在加入列表后被修改，新内容以前打印过（%2）。\n\n"
                                          "跳过这个文件，还是仍然打印？")
                               .arg(name, HomePageState::printedLabel(printedAt)),
                           {{QStringLiteral("跳过"), QMessageBox::AcceptRole},
                            {QStringLiteral("仍然打印"), QMessageBox::DestructiveRole}},
                           Cancel::No);
    return answer == 1;
}

HomePage::UnreadableAnswer HomePage::askUnreadable(QWidget* parent, const QStringList& names) {
    const int answer =
        ask(parent, QMessageBox::Warning, QStringLiteral("有无法读取的文件"),
            QStringLiteral("列表中有 %1 个文件无法读取，打印会在第一个这样的文件处停止:\n\n%2\n\n"
                           "可以移除这些文件后开始，或者取消。")
                .arg(names.size())
                .arg(shortList(names)),
            {{QStringLiteral("移除并开始"), QMessageBox::AcceptRole}});
    return answer == 0 ? UnreadableAnswer::RemoveAndStart : UnreadableAnswer::Cancel;
}

HomePage::DamagedHistoryAnswer HomePage::askDamagedHistory(QWidget* parent, const QString& path) {
    const int answer = ask(parent, QMessageBox::Warning, QStringLiteral("打印历史已损坏"),
                           QStringLiteral("打印历史文件已损坏，无法记录这次打印:\n%1\n\n"
                                          "可以把它改名保留，新建一个打印历史；也可以不记录继续打印。")
                               .arg(visibleText(path)),
                           {{QStringLiteral("新建打印历史"), QMessageBox::AcceptRole},
                            {QStringLiteral("不记录，继续打印"), QMessageBox::DestructiveRole}});
    if (answer == 0)
        return DamagedHistoryAnswer::StartNew;
    return answer == 1 ? DamagedHistoryAnswer::PrintUnrecorded : DamagedHistoryAnswer::Cancel;
}

HomePage::ManySheetsAnswer HomePage::askManySheets(QWidget* parent, qsizetype sheets) {
    // Cancel is the default: so much paper is only printed on purpose.
    const int answer =
        ask(parent, QMessageBox::Question, QStringLiteral("纸张很多"),
            QStringLiteral("这次的批次共有 %1 张 A4 纸。多页文件逐页打印时，一个小文件也可能有很多页。\n\n"
                           "确定开始吗？")
                .arg(sheets),
            {{QStringLiteral("开始打印"), QMessageBox::AcceptRole}}, Cancel::Default);
    return answer == 0 ? ManySheetsAnswer::Start : ManySheetsAnswer::Cancel;
}

void HomePage::_showSettingsDialog() {
    // Rebuilt after each change, so that whatever the screen shows from it (the preview flag, the
    // printer in the status line) is current while the dialog is still open.
    SettingsDialog::open(
        this, _prefs, [this] { _state->sheetOptionsChanged(); }, _printService);
}

void HomePage::syncStart() {
    // The sheet preview's questions print nothing: the button keeps its words, out of reach meanwhile.
    const bool startingRun =
        _state->isStarting() && _state->startingFor() == HomePageState::StartFor::Run;
    _start->setPrinting(_state->isPrinting() || startingRun);
    _start->setEnabled(!_state->isPrinting() && !_state->isStarting());
    _start->setPreview(_state->previewEnabled());
    _sheetPreview->setEnabled(!_state->isPrinting() && !_state->isStarting());
}

void HomePage::syncLogShown(bool shown) {
    if (shown != _logPanel->isHidden())
        return;
    _logPanel->setVisible(shown);
    if (shown)
        _vertical->applyWeights();
    _logToggle->setIconShape(shown ? Icon::EyeOff : Icon::Eye);
    _logToggle->setToolTip(shown ? QStringLiteral("隐藏日志") : QStringLiteral("显示日志"));
}

} // namespace tessavo

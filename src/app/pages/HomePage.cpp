#include "pages/HomePage.h"

#include "pages/FileListPane.h"
#include "pages/LogPanel.h"
#include "pages/PreviewPane.h"
#include "DefaultPrintService.h"
#include "platform/NativeFileChooser.h"
#include "ui/DropArea.h"
#include "ui/Icons.h"
#include "ui/StartButton.h"
#include "ui/WeightedSplitter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessavo {

namespace {

HomePageState::Facilities withDefaults(HomePageState::Facilities facilities) {
    if (!facilities.chooser)
        facilities.chooser = std::make_shared<NativeFileChooser>();
    if (!facilities.printService)
        facilities.printService = makeDefaultPrintService();
    return facilities;
}

// The start button does not look at the run's outcome: the run has logged what the user needs to know,
// and an error that gets here ends with the run.
QCoro::Task<> startPrinting(HomePageState* state) {
    try {
        QCoro::Task<> run = state->_startPrinting();
        co_await run;
    } catch (...) {
    }
}

QToolButton* appBarButton(Icon icon, const QString& tip, const char* name) {
    auto* button = new QToolButton;
    button->setObjectName(QLatin1String(name));
    button->setIcon(makeIcon(icon));
    button->setIconSize({22, 22});
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

HomePage::HomePage(HomePageState::Facilities facilities, QWidget* parent)
    : QWidget(parent)
    , _state(std::make_unique<HomePageState>(withDefaults(std::move(facilities)))) {
    setObjectName(QStringLiteral("homePage"));

    _vertical = new WeightedSplitter(Qt::Vertical, {0.8, 0.2}, {{{0.2, 0.9}, {0.1, 0.8}}});
    _vertical->setObjectName(QStringLiteral("logSplit"));
    _vertical->addPane(_buildMainContent());
    _vertical->addPane(_buildLogPanel());
    _logPanel->hide();

    _body = new DropArea;
    _body->setObjectName(QStringLiteral("dropArea"));
    _body->setContent(_vertical);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildAppBar());
    layout->addWidget(_body, 1);

    connect(_body, &DropArea::dragEntered, _state.get(), [this] { _state->setDragging(true); });
    connect(_body, &DropArea::dragLeft, _state.get(), [this] { _state->setDragging(false); });
    connect(_body, &DropArea::dropped, _state.get(), &HomePageState::dropPaths);
    connect(_state.get(), &HomePageState::changed, this, &HomePage::rebuild);
    rebuild();
}

HomePage::~HomePage() {
    // The panes refer to the state: they go first.
    delete _body;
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
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("appBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#appBar { background: #e3f2fd; border-bottom: 1px solid #bbdefb; }"
                                      "#startButton { background: #1976d2; color: white; border: none;"
                                      " border-radius: 16px; padding: 6px 16px; font-weight: bold; }"
                                      "#startButton:hover { background: #1565c0; }"
                                      "#startButton:disabled { background: #cfd8dc; color: #546e7a; }"));
    auto* title = new QLabel(QStringLiteral("Tessavo"));
    title->setObjectName(QStringLiteral("appTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    title->setFont(titleFont);

    _start = new StartButton;
    _settings = appBarButton(Icon::Settings, QStringLiteral("设置"), "settingsButton");
    _logToggle = appBarButton(Icon::Eye, QStringLiteral("显示日志"), "logToggle");
    _about = appBarButton(Icon::Info, QStringLiteral("关于"), "aboutButton");

    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(16, 8, 8, 8);
    layout->setSpacing(4);
    layout->addWidget(title);
    layout->addStretch();
    layout->addWidget(_start);
    layout->addSpacing(8);
    layout->addWidget(_settings);
    layout->addWidget(_logToggle);
    layout->addWidget(_about);

    connect(_settings, &QToolButton::clicked, this, &HomePage::settingsRequested);
    connect(_about, &QToolButton::clicked, this, &HomePage::aboutRequested);
    connect(_logToggle, &QToolButton::clicked, _state.get(), &HomePageState::toggleLog);
    connect(_start, &QPushButton::clicked, _state.get(), [this] {
        if (!_state->isPrinting())
            startPrinting(_state.get());
    });
    return bar;
}

void HomePage::rebuild() {
    const HomePageState& state = *_state;
    _start->setPrinting(state.isPrinting());
    _body->setHighlighted(state.isDragging());
    _fileList->sync();
    _preview->sync();
    _logPanel->sync();
    if (state.showLog() != _logShown) {
        _logShown = state.showLog();
        _logPanel->setVisible(_logShown);
        if (_logShown)
            _vertical->applyWeights();
        _logToggle->setIcon(makeIcon(_logShown ? Icon::EyeOff : Icon::Eye));
        _logToggle->setToolTip(_logShown ? QStringLiteral("隐藏日志") : QStringLiteral("显示日志"));
    }
}

} // namespace tessavo

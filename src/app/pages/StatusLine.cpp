#include "pages/StatusLine.h"

#include "home/HomePageState.h"
#include "ui/ColorScheme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tessavo {

StatusLine::StatusLine(HomePageState& state, std::function<QString()> previewFolder, QWidget* parent)
    : QWidget(parent)
    , _state(state)
    , _previewFolder(std::move(previewFolder))
    , _outcome(new QLabel)
    , _history(new QLabel)
    , _mode(new QLabel) {
    setObjectName(QStringLiteral("statusLine"));
    setAttribute(Qt::WA_StyledBackground);
    const ColorScheme scheme = ColorScheme::forPalette(palette());
    setStyleSheet(QStringLiteral("#statusLine { background: %1; border-top: 1px solid %2; }")
                      .arg(scheme.paneHeader.name(), scheme.divider.name()));
    _outcome->setObjectName(QStringLiteral("statusOutcome"));
    _outcome->setTextFormat(Qt::RichText);
    _outcome->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    _mode->setObjectName(QStringLiteral("statusMode"));
    _mode->setTextFormat(Qt::PlainText);
    QPalette secondary = _mode->palette();
    secondary.setColor(QPalette::WindowText, scheme.onSurfaceVariant);
    _mode->setPalette(secondary);
    _history->setObjectName(QStringLiteral("statusHistory"));
    _history->setTextFormat(Qt::PlainText);
    QPalette warning = _history->palette();
    warning.setColor(QPalette::WindowText, scheme.warning);
    _history->setPalette(warning);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 12, 4);
    row->addWidget(_outcome, 1);
    row->addWidget(_history);
    row->addSpacing(16);
    row->addWidget(_mode);
    connect(_outcome, &QLabel::linkActivated, this, [this] {
        if (!_state.showLog())
            _state.toggleLog();
    });
    const PrintSession& session = _state.session();
    connect(&session, &PrintSession::started, this, &StatusLine::sync);
    connect(&session, &PrintSession::finished, this, &StatusLine::sync);
    connect(&session, &PrintSession::modeChanged, this, &StatusLine::sync);
    connect(&_state, &HomePageState::noticeChanged, this, &StatusLine::sync);
    connect(&_state.printedBefore(), &PrintedBefore::problemChanged, this, &StatusLine::sync);
    sync();
}

void StatusLine::sync() {
    const RunOutcome& last = _state.lastRun();
    QString html;
    const ColorScheme scheme = ColorScheme::forPalette(palette());
    if (_state.isPrinting()) {
        html = QStringLiteral("正在运行...");
    } else if (!_state.notice().isEmpty()) {
        html = QStringLiteral("<span style=\"color:%1\">ⓘ %2</span> &nbsp;<a href=\"log\">查看日志</a>")
                   .arg(scheme.warning.name(), _state.notice().toHtmlEscaped());
    } else if (last.kind == RunOutcome::Kind::None) {
        html = QStringLiteral("就绪");
    } else {
        const bool good = last.kind == RunOutcome::Kind::Succeeded;
        const bool stopped = last.kind == RunOutcome::Kind::Stopped;
        const QColor colour = good ? scheme.success : stopped ? scheme.warning : scheme.error;
        const QString mark = good ? QStringLiteral("✓") : stopped ? QStringLiteral("■") : QStringLiteral("✗");
        html = QStringLiteral("<span style=\"color:%1\">%2 上次运行: %3</span>")
                   .arg(colour.name(), mark, last.sentence.toHtmlEscaped());
        html += QStringLiteral(" &nbsp;<a href=\"log\">查看日志</a>");
    }
    if (_outcome->text() != html)
        _outcome->setText(html);
    const QString printer = _state.printer().isEmpty() ? QStringLiteral("系统默认打印机") : _state.printer();
    const QString mode =
        _state.previewEnabled()
            ? QStringLiteral("预览模式: 批次保存到 %1 并打开，不发送给打印机").arg(_previewFolder())
            : QStringLiteral("打印机: ") + printer;
    _mode->setText(mode);
    // The whole error is one hover away; the line itself stays short.
    const QString& problem = _state.historyProblem();
    // What the last run left out of the history outlasts the problem: the user must know which batches
    // the next run's duplicate check cannot see.
    QString warning = _state.isPrinting() ? QString() : _state.unrecordedWarning();
    if (warning.isEmpty() && !problem.isEmpty())
        warning = QStringLiteral("⚠ 打印历史不可用，本次不记录");
    _history->setText(warning);
    _history->setToolTip(problem);
    _history->setVisible(!warning.isEmpty());
}

} // namespace tessavo

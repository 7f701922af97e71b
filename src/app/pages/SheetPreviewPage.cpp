#include "pages/SheetPreviewPage.h"

#include "async/Tasks.h"
#include "home/HomePageState.h"
#include "pages/SheetPreviewView.h"
#include "ui/AppBar.h"
#include "ui/IconButton.h"
#include "ui/Icons.h"
#include "ui/StartButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tessavo {

SheetPreviewPage::SheetPreviewPage(HomePageState& state, QWidget* parent)
    : QWidget(parent)
    , _state(state)
    , _appBar(new AppBar(QStringLiteral("预览排版")))
    , _view(new SheetPreviewView(state.pdfWorkers(), state.preparedRun()))
    , _status(new QLabel)
    , _print(new StartButton)
    , _cancel(new QPushButton(QStringLiteral("取消")))
    , _zoomOut(new IconButton(Icon::ZoomOut, QStringLiteral("缩小")))
    , _zoom(new QToolButton)
    , _zoomIn(new IconButton(Icon::ZoomIn, QStringLiteral("放大"))) {
    setObjectName(QStringLiteral("sheetPreviewPage"));
    _status->setObjectName(QStringLiteral("sheetPreviewStatus"));
    // The start button's own look (its object name carries its style): this one starts the run too.
    _print->setDefault(true);
    _cancel->setObjectName(QStringLiteral("sheetPreviewCancel"));
    _zoom->setObjectName(QStringLiteral("sheetPreviewZoom"));
    _zoom->setAutoRaise(true);
    _zoom->setToolTip(QStringLiteral("适合页面"));
    _zoom->setCursor(Qt::PointingHandCursor);

    _appBar->addControl(_zoomOut);
    _appBar->addControl(_zoom);
    _appBar->addControl(_zoomIn);
    _appBar->addControl(_cancel);
    _appBar->addControl(_print);

    auto* statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(16, 6, 16, 6);
    statusRow->addWidget(_status, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_appBar);
    layout->addLayout(statusRow);
    layout->addWidget(_view, 1);

    connect(_print, &QPushButton::clicked, this, &SheetPreviewPage::print);
    connect(_cancel, &QPushButton::clicked, this, &SheetPreviewPage::cancel);
    connect(_zoomIn, &IconButton::clicked, _view, &SheetPreviewView::zoomIn);
    connect(_zoomOut, &IconButton::clicked, _view, &SheetPreviewView::zoomOut);
    connect(_zoom, &QToolButton::clicked, _view, &SheetPreviewView::fitPage);
    connect(_view, &SheetPreviewView::changed, this, &SheetPreviewPage::_sync);
    PreparedRun& prepared = _state.preparedRun();
    connect(&prepared, &PreparedRun::stateChanged, this, &SheetPreviewPage::_sync);
    connect(&prepared, &PreparedRun::rowsInserted, this, &SheetPreviewPage::_sync);
    connect(&_state, &HomePageState::startingChanged, this, &SheetPreviewPage::_sync);
    connect(&_state.session(), &PrintSession::started, this, &SheetPreviewPage::_sync);
    connect(&_state.session(), &PrintSession::finished, this, &SheetPreviewPage::_sync);
    _sync();
}

SheetPreviewPage::~SheetPreviewPage() {
    _state.preparedRun().discard();
}

void SheetPreviewPage::print() {
    if (!_print->isEnabled())
        return;
    // The batches leave the preview before the run's first wait: closing the page then discards nothing.
    startDetached(_state.printPreviewed());
    emit closeRequested();
}

void SheetPreviewPage::cancel() {
    _state.preparedRun().discard();
    emit closeRequested();
}

void SheetPreviewPage::_sync() {
    const PreparedRun& prepared = _state.preparedRun();
    const int sheets = prepared.rowCount();
    const qsizetype batches = prepared.batchCount();
    switch (prepared.state()) {
    case PreparedRun::State::Making:
        _status->setText(sheets == 0
                             ? QStringLiteral("正在排版…")
                             : QStringLiteral("正在排版… 已生成 %1 张，%2 个批次").arg(sheets).arg(batches));
        break;
    case PreparedRun::State::Ready:
        _status->setText(QStringLiteral("共 %1 张 A4 纸，%2 个批次。所见即所印：开始打印会打印这些批次。")
                             .arg(sheets)
                             .arg(batches));
        break;
    case PreparedRun::State::Failed:
        _status->setText(prepared.error());
        break;
    case PreparedRun::State::Empty:
    case PreparedRun::State::Stopped:
        _status->clear();
        break;
    }
    _print->setEnabled(prepared.state() == PreparedRun::State::Ready && !_state.isPrinting() &&
                       !_state.isStarting());
    _zoomIn->setEnabled(_view->canZoomIn());
    _zoomOut->setEnabled(_view->canZoomOut());
    _zoom->setText(_view->fitsPage() ? QStringLiteral("适合页面")
                                     : QString::number(std::lround(_view->zoomPercent())) + QLatin1Char('%'));
}

} // namespace tessavo

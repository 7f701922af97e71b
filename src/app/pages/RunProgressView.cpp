#include "pages/RunProgressView.h"

#include "printing/RunProgress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace tessavo {

RunProgressView::RunProgressView(const RunProgress& progress, std::function<void()> stop, QWidget* parent)
    : QWidget(parent)
    , _progress(progress)
    , _label(new QLabel)
    , _bar(new QProgressBar)
    , _stop(new QPushButton(QStringLiteral("停止"))) {
    setObjectName(QStringLiteral("runProgress"));
    _label->setObjectName(QStringLiteral("runProgressLabel"));
    _bar->setObjectName(QStringLiteral("runProgressBar"));
    _bar->setTextVisible(false);
    _bar->setFixedWidth(140);
    _bar->setFixedHeight(8);
    _stop->setObjectName(QStringLiteral("stopButton"));
    _stop->setToolTip(QStringLiteral("当前批次完成后停止，不再发送后面的批次"));
    _stop->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 8, 0);
    row->setSpacing(8);
    row->addWidget(_label);
    row->addWidget(_bar);
    row->addWidget(_stop);
    connect(_stop, &QPushButton::clicked, this, [stop = std::move(stop)] { stop(); });
    sync();
}

void RunProgressView::sync() {
    const RunProgress& p = _progress;
    setVisible(p.phase() != RunProgress::Phase::Idle);
    if (p.phase() == RunProgress::Phase::Idle)
        return;
    _stop->setEnabled(!p.isStopRequested());
    _stop->setText(p.isStopRequested() ? QStringLiteral("正在停止...") : QStringLiteral("停止"));
    if (p.phase() == RunProgress::Phase::Checking) {
        // The start waits for these before it asks anything.
        _label->setText(QStringLiteral("等待文件检查完成… %1/%2").arg(p.checksDone()).arg(p.checkCount()));
        _bar->setRange(0, int(qMax<qsizetype>(1, p.checkCount())));
        _bar->setValue(int(p.checksDone()));
        return;
    }
    if (p.phase() == RunProgress::Phase::Building) {
        _label->setText(QStringLiteral("正在生成批次..."));
        _bar->setRange(0, 0); // busy: the number of sheets is not known yet
        return;
    }
    QString text = QStringLiteral("批次 %1/%2 · 已完成 %3/%4 张")
                       .arg(p.batch())
                       .arg(p.batchCount())
                       .arg(p.sheetsDone())
                       .arg(p.sheetCount());
    if (p.phase() == RunProgress::Phase::Pausing)
        text += QStringLiteral(" · 等待中");
    _label->setText(text);
    _bar->setRange(0, int(qMax<qsizetype>(1, p.sheetCount())));
    _bar->setValue(int(p.sheetsDone()));
}

} // namespace tessavo

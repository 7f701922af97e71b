#include "pages/SummaryPage.h"

#include "async/Tasks.h"
#include "platform/FileChooser.h"
#include "protocol/AppError.h"
#include "summary/SummaryModel.h"
#include "ui/IconButton.h"
#include "ui/ScreenFrame.h"

#include <QCoro/QCoroFuture>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace tessavo {

SummaryPage::SummaryPage(std::function<QList<SummaryInvoice>()> source, const QString& origin,
                         std::shared_ptr<FileChooser> chooser, QWidget* parent)
    : QWidget(parent)
    , _source(std::move(source))
    , _chooser(std::move(chooser))
    , _model(new SummaryModel(this)) {
    setObjectName(QStringLiteral("summaryPage"));
    setAutoFillBackground(true);
    const ScreenFrame frame = ScreenFrame::build(this, QStringLiteral("汇总表"));
    _appBar = frame.appBar;
    _back = frame.back;
    connect(_back, &IconButton::clicked, this, &SummaryPage::backRequested);

    auto* originLabel = ScreenFrame::secondaryLabel(this);
    originLabel->setObjectName(QStringLiteral("summaryOrigin"));
    originLabel->setText(origin);
    _totals = new QLabel;
    _totals->setObjectName(QStringLiteral("summaryTotals"));
    _totals->setTextFormat(Qt::PlainText);
    QFont bold = _totals->font();
    bold.setBold(true);
    _totals->setFont(bold);
    _excel = new QPushButton(QStringLiteral("导出 Excel"));
    _excel->setObjectName(QStringLiteral("exportExcelButton"));
    _csv = new QPushButton(QStringLiteral("导出 CSV"));
    _csv->setObjectName(QStringLiteral("exportCsvButton"));
    for (QPushButton* button : {_excel, _csv}) {
        button->setMinimumHeight(34);
        button->setCursor(Qt::PointingHandCursor);
    }

    _table = new QTableView;
    _table->setObjectName(QStringLiteral("summaryTable"));
    _table->setModel(_model);
    _table->setSelectionBehavior(QAbstractItemView::SelectRows);
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setAlternatingRowColors(true);
    _table->setWordWrap(false);
    _table->verticalHeader()->hide();
    _table->setStyleSheet(QStringLiteral("QTableView::item { padding: 0 8px; }"));
    QHeaderView* header = _table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(SummaryModel::Seller, QHeaderView::Stretch);
    header->setHighlightSections(false);

    _message = ScreenFrame::secondaryLabel(this);
    _message->setObjectName(QStringLiteral("summaryMessage"));

    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(_totals);
    titles->addWidget(originLabel);
    auto* tools = new QHBoxLayout;
    tools->setSpacing(12);
    tools->addLayout(titles, 1);
    tools->addWidget(_excel);
    tools->addWidget(_csv);

    frame.body->addLayout(tools);
    frame.body->addWidget(_table, 1);
    frame.body->addWidget(_message);

    connect(_excel, &QPushButton::clicked, this,
            [this] { startDetached(exportAs(SummaryExport::Format::Xlsx)); });
    connect(_csv, &QPushButton::clicked, this,
            [this] { startDetached(exportAs(SummaryExport::Format::Csv)); });
    refresh();
}

SummaryPage::~SummaryPage() = default;

void SummaryPage::refresh() {
    _model->setInvoices(_source ? _source() : QList<SummaryInvoice>());
    _totals->setText(_model->totalsSentence());
    const bool any = !_model->invoices().isEmpty();
    _excel->setEnabled(any && _chooser);
    _csv->setEnabled(any && _chooser);
}

QCoro::Task<> SummaryPage::exportAs(SummaryExport::Format format) {
    if (!_chooser)
        co_return;
    QPointer<SummaryPage> guard(this);
    // What is shown when the button is pressed is what is written, whatever the list does meanwhile.
    const InvoiceSummary summary = _model->summary();
    const QString ending =
        format == SummaryExport::Format::Csv ? QStringLiteral("csv") : QStringLiteral("xlsx");
    const QString suggested =
        QStringLiteral("汇总表_%1.%2").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")), ending);
    QString text;
    try {
        const std::optional<QString> path = co_await _chooser->pickSaveFile(suggested);
        if (!path || !guard)
            co_return;
        if (const std::optional<QString> failure = SummaryExport::write(summary, *path, format))
            text = QStringLiteral("导出失败: ") + *failure;
        else
            text = QStringLiteral("已导出 %1 张发票的汇总表: ").arg(summary.count()) + *path;
    } catch (...) {
        text = QStringLiteral("导出失败: ") + errorText(std::current_exception());
    }
    if (!guard)
        co_return;
    _message->setText(text);
    emit exported();
}

} // namespace tessavo

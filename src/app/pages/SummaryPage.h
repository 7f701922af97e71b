#pragma once

#include "SummaryExport.h"
#include "summary/SummaryInvoice.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTableView;

namespace tessavo {

class AppBar;
class FileChooser;
class IconButton;
class SummaryModel;

// The claim's summary (汇总表): the invoices of the print list, or of a run from the history, with
// their numbers, dates, kinds, sellers and amounts, the totals row, and exports to Excel and CSV.
class SummaryPage : public QWidget {
    Q_OBJECT
public:
    // `source` gives the invoices to list, read now and at each refresh(); `origin` says where they
    // come from, under the title ("文件列表", "2026-12-10 14:32 的打印"). The chooser asks where to save.
    SummaryPage(std::function<QList<SummaryInvoice>()> source, const QString& origin,
                std::shared_ptr<FileChooser> chooser, QWidget* parent = nullptr);
    ~SummaryPage() override;

    SummaryModel& model() const { return *_model; }
    AppBar* appBar() const { return _appBar; }
    IconButton* backButton() const { return _back; }
    QTableView* table() const { return _table; }
    QPushButton* excelButton() const { return _excel; }
    QPushButton* csvButton() const { return _csv; }
    // The totals in one sentence.
    QLabel* totals() const { return _totals; }
    // What the last export came to.
    QLabel* message() const { return _message; }

    // Reads the source again.
    void refresh();
    // Asks where to save, then writes the summary in `format`; a cancelled chooser does nothing.
    QCoro::Task<> exportAs(SummaryExport::Format format);

signals:
    void backRequested();
    // An export has been written, or has failed (message() says which).
    void exported();

private:
    std::function<QList<SummaryInvoice>()> _source;
    std::shared_ptr<FileChooser> _chooser;
    SummaryModel* _model;
    AppBar* _appBar = nullptr;
    IconButton* _back = nullptr;
    QTableView* _table = nullptr;
    QPushButton* _excel = nullptr;
    QPushButton* _csv = nullptr;
    QLabel* _totals = nullptr;
    QLabel* _message = nullptr;
};

} // namespace tessavo

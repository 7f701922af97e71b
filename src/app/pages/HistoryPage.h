#pragma once

#include "history/HistoryRecords.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTreeView;

namespace tessavo {

class AppBar;
class FileChooser;
class HistoryModel;
class HistoryStore;
class IconButton;

// The print history screen: the invoices sent, newest first (HistoryModel's rows and columns), sortable
// by any column and narrowed by a filter on the file's name and the fields (InvoiceQuery::filter). The
// columns fit the window's usual width: the file and the seller share what the others leave, elided in
// the middle, each cell's full text on hover.
// Selected invoices go back into the file list, and the selection, or without one everything the filter
// shows, is exported to a CSV file. A row's menu selects all the invoices of its run.
class HistoryPage : public QWidget {
    Q_OBJECT
public:
    // `store` may be null (no history): the page says so. `putBack` takes the paths to queue again, in
    // the order shown. The store and the chooser must outlive the page.
    HistoryPage(HistoryStore* store, std::shared_ptr<FileChooser> chooser,
                std::function<void(const QStringList&)> putBack, QWidget* parent = nullptr);
    ~HistoryPage() override;

    AppBar* appBar() const { return _appBar; }
    IconButton* backButton() const { return _back; }
    QLineEdit* filter() const { return _filter; }
    QTreeView* view() const { return _view; }
    HistoryModel* model() const { return _model; }
    // The rows as the view shows them, sorted as the user asked (by time, newest first, until then).
    QSortFilterProxyModel* sortedModel() const { return _sorted; }
    QPushButton* putBackButton() const { return _putBack; }
    QPushButton* exportButton() const { return _export; }
    // The summary (汇总表) of the selected invoices.
    QPushButton* summaryButton() const { return _summary; }
    // What the last step came to: how much is shown, exported, put back, or what failed.
    QLabel* message() const { return _message; }

    // Reads the history again with the filter as it is now. A reading that a newer one overtakes is
    // dropped.
    QCoro::Task<> reload();
    // Asks where to save, then writes the CSV file; a cancelled chooser does nothing.
    QCoro::Task<> exportCsv();
    // The selected invoices' files (each once) go to `putBack`, and the page asks to be closed.
    void putBackSelected();
    // Selects the invoices of the run of the invoice shown at `row`, and only them.
    void selectRunOf(int row);

signals:
    void backRequested();
    // A reading has been shown (or has failed).
    void reloaded();
    // The summary button: the selected invoices, in the order shown.
    void summaryRequested(const QList<InvoiceRecord>& invoices);

protected:
    // A new font or palette: the columns are fitted and the outcomes coloured again.
    void changeEvent(QEvent* event) override;
    // The view's new width: the columns are fitted to it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The selected invoices, in the order shown.
    QList<InvoiceRecord> _selectedInvoices() const;
    void _updateButtons();
    // The fixed columns as wide as their usual contents; the file and the seller share the rest, and the
    // least useful columns are hidden while there is too little of it.
    void _fitColumns();
    void _showRowMenu(const QPoint& at);

    HistoryStore* _store;
    std::shared_ptr<FileChooser> _chooser;
    std::function<void(const QStringList&)> _putBackPaths;
    AppBar* _appBar = nullptr;
    IconButton* _back = nullptr;
    QLineEdit* _filter = nullptr;
    HistoryModel* _model = nullptr;
    QSortFilterProxyModel* _sorted = nullptr;
    QTreeView* _view = nullptr;
    QPushButton* _putBack = nullptr;
    QPushButton* _export = nullptr;
    QPushButton* _summary = nullptr;
    QLabel* _message = nullptr;
};

} // namespace tessavo

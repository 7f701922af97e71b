#pragma once

#include "history/HistoryRecords.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tessavo {

class AppBar;
class FileChooser;
class HistoryStore;
class IconButton;

// The print history screen: the runs, newest first, each with the invoices it sent (time, outcome,
// printer, batch, file, and the fields kept when it printed: number, kind, date, seller, total with tax),
// narrowed by a filter on the file's name and those fields (InvoiceQuery::filter).
// Selected invoices (a selected run stands for all of its own) go back into the file list, and the
// selection, or without one everything the filter shows, is exported to a CSV file.
class HistoryPage : public QWidget {
    Q_OBJECT
public:
    // At most this many invoices are shown; the filter finds older ones.
    static constexpr qsizetype shownInvoices = 2000;

    // `store` may be null (no history): the page says so. `putBack` takes the paths to queue again, in
    // the order shown. The store and the chooser must outlive the page.
    HistoryPage(HistoryStore* store, std::shared_ptr<FileChooser> chooser,
                std::function<void(const QStringList&)> putBack, QWidget* parent = nullptr);
    ~HistoryPage() override;

    AppBar* appBar() const { return _appBar; }
    IconButton* backButton() const { return _back; }
    QLineEdit* filter() const { return _filter; }
    QTreeWidget* tree() const { return _tree; }
    QPushButton* putBackButton() const { return _putBack; }
    QPushButton* exportButton() const { return _export; }
    // The summary (汇总表) of the selected invoices (a selected run: all of its own).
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

signals:
    void backRequested();
    // A reading has been shown (or has failed).
    void reloaded();
    // The summary button: the selected invoices, in the order shown.
    void summaryRequested(const QList<InvoiceRecord>& invoices);

private:
    void _show(const QList<RunRecord>& runs, const QList<InvoiceRecord>& invoices);
    // The invoice rows selected, or belonging to a selected run, in the order shown.
    QList<QTreeWidgetItem*> _selectedInvoices() const;
    void _updateButtons();

    HistoryStore* _store;
    std::shared_ptr<FileChooser> _chooser;
    std::function<void(const QStringList&)> _putBackPaths;
    AppBar* _appBar = nullptr;
    IconButton* _back = nullptr;
    QLineEdit* _filter = nullptr;
    QTreeWidget* _tree = nullptr;
    QPushButton* _putBack = nullptr;
    QPushButton* _export = nullptr;
    QPushButton* _summary = nullptr;
    QHash<qint64, InvoiceRecord> _shownRecords; // by id
    QLabel* _message = nullptr;
    quint64 _generation = 0; // of the reading under way
};

} // namespace tessavo

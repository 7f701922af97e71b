#pragma once

#include "geometry/SheetOptions.h"
#include "intake/FileCheck.h"
#include "intake/QueuedFile.h"
#include "invoices/InvoiceFields.h"
#include "invoices/InvoiceSummary.h"

#include <QAbstractTableModel>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>

#include <functional>
#include <optional>

namespace tessavo {

class FileChecks;
class HistoryStore;
class PrintedBefore;

// The print list: one row per queued file, in list order, with what the run will make of it, when it was
// printed before, and the batch it failed in. Columns past Printed are for what later readings of the
// invoice add; they are empty until then. Changes are announced row by row, so a view keeps its scroll
// position and redraws only the rows that changed.
class FileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Name, Check, Printed, Kind, Date, Seller, Total, ColumnCount };
    enum Role {
        SelectedRole = Qt::UserRole + 1,
        PathRole,
        PrintedRole, // "已打印 MM-dd HH:mm" when the file was printed before, else empty
        VerdictRole, // FileCheck::Verdict, as an int
        TagRole,     // the check's short tag
        FailedRole,  // "打印失败 · 批次_2" when the file's batch of the last run failed, else empty
        CopiesRole,  // how many of the file the run prints ("份数"), 1 to 9
        SortRole,    // a field column's value to sort by: text, a date, whole fen; empty when unknown
        CorrectedRole, // a field column's value was corrected by hand
    };

    // `checks` measures the files as they arrive and `history` marks those printed before; both must
    // outlive the model. `options` is read for each check's verdict; empty: the default sheets.
    FileListModel(FileChecks& checks, const PrintedBefore& history, std::function<SheetOptions()> options,
                  QObject* parent = nullptr);

    // The live list: a run reads it while it builds its batches.
    const QList<QueuedFilePtr>& files() const { return _files; }
    const QueuedFilePtr& selected() const { return _selected; }
    QueuedFilePtr fileAt(int row) const;
    // -1 when `file` is not in the list.
    int rowOf(const QueuedFilePtr& file) const;

    void append(const QueuedFilePtr& file);
    // Entries not in the list are passed over; the selection goes with its file.
    void remove(const QList<QueuedFilePtr>& files);
    void clear();
    // `file` must be an entry of the list; selecting the selected one changes nothing.
    void select(const QueuedFilePtr& file);

    SheetOptions sheetOptions() const;
    // What the run will make of the file with the options as they are now.
    FileCheck checkOf(const QueuedFilePtr& file) const;
    // checkOf for every row, with one reading of the options.
    QList<FileCheck> checks() const;
    // The invoice fields of the file in `row`, as read by the workers with the user's corrections
    // applied; empty fields for a row out of range or a file not read yet.
    InvoiceFields fields(int row) const;
    // The file's name as the list shows it, for whoever lists its fields beside it.
    QString displayName(int row) const;
    // The claim's totals over the files the run will place (not those it skips or cannot read).
    InvoiceSummary summary() const;

    // The options changed: every verdict may have.
    void sheetOptionsChanged();

    // Marks the files of the batches that failed, each with its batch's name; a later run's marks
    // replace them. Files no longer listed are passed over.
    void markFailed(const QList<std::pair<QueuedFilePtr, QString>>& failed);

    // How many of `file` the run prints; 1 for a file not in the list.
    int copiesOf(const QueuedFilePtr& file) const;
    // Brought into 1..9 (FileCopies); a file not in the list is passed over.
    void setCopies(const QueuedFilePtr& file, int copies);
    // The list as a run reads it: each file as many times as its copies, the copies next to it.
    QList<QueuedFilePtr> runFiles() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A field column's value typed by the user (InvoiceFields::correct): kept for the file's content in
    // the print history, and applied again whenever the same content is listed. False, changing nothing,
    // for a value the field cannot hold.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    void selectionChanged(const QueuedFilePtr& selected);
    // A check completed, the options or a file's copies changed: the plan may differ.
    void checksChanged();
    void copiesChanged(const QueuedFilePtr& file, int copies);
    // A file's fields were read or corrected: the totals may differ.
    void fieldsChanged();

private:
    void rowsChanged(int first, int last, const QList<int>& roles);
    // Reads the corrections kept for the files listed since the last reading.
    void loadCorrections();
    // Applies the corrections the history keeps for `rawFiles` once it answers.
    QCoro::Task<> applyCorrections(HistoryStore* store, QList<QueuedFilePtr>* rawFiles, QStringList* rawSha256s);
    static std::optional<InvoiceFields::Field> fieldOf(int column);

    FileChecks& _checks;
    const PrintedBefore& _history;
    std::function<SheetOptions()> _options;
    QList<QueuedFilePtr> _files;
    QueuedFilePtr _selected;
    QHash<const QueuedFile*, QString> _failed;
    QHash<const QueuedFile*, int> _copies; // files printed more than once
    // The fields of files the user corrected, or for whose content the history keeps a correction.
    QHash<const QueuedFile*, InvoiceFields> _corrected;
    QList<QueuedFilePtr> _uncorrected; // listed, their kept corrections not read yet
    bool _followQueued = false;
};

} // namespace tessavo

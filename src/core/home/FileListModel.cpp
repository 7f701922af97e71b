/*
 * Holds the print list as a table in order of arrival and works out what views ask for on demand,
 * from the checks, the history and the sheet options. Failure marks, copies and corrected fields
 * sit in hashes keyed by the file's address, so they must go when the file leaves _files. An
 * appended file shows at once; one queued call then starts its check and asks the history for
 * earlier corrections, which arrive asynchronously. Completed checks, new options and new copy
 * counts are announced by checksChanged(), changed invoice fields by fieldsChanged().
 */
#include "home/FileListModel.h"

#include "async/Tasks.h"
#include "history/HistoryRecords.h"
#include "history/HistoryStore.h"
#include "home/FileChecks.h"
#include "home/PrintedBefore.h"
#include "intake/FileCopies.h"
#include "invoices/Money.h"
#include "log/VisibleText.h"

#include <QCoro/QCoroFuture>
#include <QFont>
#include <QFutureWatcher>
#include <QPointer>

namespace tessavo {

FileListModel::FileListModel(FileChecks& checks, const PrintedBefore& history,
                             std::function<SheetOptions()> options, QObject* parent)
    : QAbstractTableModel(parent)
    , _checks(checks)
    , _history(history)
    , _options(std::move(options)) {
    connect(&_checks, &FileChecks::checked, this, [this](const QueuedFilePtr& file) {
        if (const int row = rowOf(file); row >= 0)
            rowsChanged(row, row, {VerdictRole, TagRole, Qt::ToolTipRole, Qt::DisplayRole});
        emit checksChanged();
    });
    // Printed marks do not alter what a run makes of a file, so only the rows are refreshed;
    // checksChanged() would have the plan worked out again for nothing.
    connect(&_history, &PrintedBefore::marksChanged, this, [this] {
        if (!_files.isEmpty())
            rowsChanged(0, int(_files.size()) - 1, {PrintedRole, Qt::ToolTipRole, Qt::DisplayRole});
    });
}

QueuedFilePtr FileListModel::fileAt(int row) const {
    return row >= 0 && row < _files.size() ? _files[row] : nullptr;
}

// Linear search by handle; -1 for null and for a file no longer listed, which is how late answers
// and repeated removals are recognised and skipped.
int FileListModel::rowOf(const QueuedFilePtr& file) const {
    return file ? int(_files.indexOf(file)) : -1;
}

void FileListModel::append(const QueuedFilePtr& file) {
    const int row = int(_files.size());
    beginInsertRows({}, row, row);
    _files.append(file);
    endInsertRows();
    _uncorrected.append(file);
    // One follow for a whole intake: it walks the list, and a folder may bring thousands of files.
    if (!_followQueued) {
        _followQueued = true;
        // With the model as the call's context, Qt drops the queued call if the model is destroyed
        // first, so the captured this cannot dangle.
        QMetaObject::invokeMethod(
            this,
            [this] {
                _followQueued = false;
                _checks.follow(_files);
                loadCorrections();
            },
            Qt::QueuedConnection);
    }
}

// Rows are removed one at a time because the files need not be adjacent, and each row is looked up
// again since earlier removals shift the later ones. A file named twice is not found the second
// time and is skipped.
void FileListModel::remove(const QList<QueuedFilePtr>& files) {
    bool selectionGone = false;
    for (const QueuedFilePtr& file : files) {
        const int row = rowOf(file);
        if (row < 0)
            continue;
        beginRemoveRows({}, row, row);
        _files.remove(row);
        // The per-file entries go before endRemoveRows(), whose signal makes listeners read the
        // model again at once. An entry left behind could also attach to a later file allocated at
        // the same address.
        _failed.remove(file.get());
        _copies.remove(file.get());
        _corrected.remove(file.get());
        endRemoveRows();
        selectionGone = selectionGone || file == _selected;
    }
    // One follow() after the loop, since it walks the whole list. It must see the shortened list
    // to forget the checks of the removed files.
    _checks.follow(_files);
    if (selectionGone) {
        _selected.reset();
        emit selectionChanged(_selected);
    }
}

void FileListModel::clear() {
    // An empty list would give the range 0 to -1, which beginRemoveRows() does not accept.
    if (!_files.isEmpty()) {
        beginRemoveRows({}, 0, int(_files.size()) - 1);
        _files.clear();
        _failed.clear();
        _copies.clear();
        _corrected.clear();
        endRemoveRows();
    }
    _checks.follow(_files);
    if (_selected) {
        _selected.reset();
        emit selectionChanged(_selected);
    }
}

// Ignores null and unlisted files, so it can move the selection but not clear it; only remove()
// and clear() do that.
void FileListModel::select(const QueuedFilePtr& file) {
    const int row = rowOf(file);
    if (row < 0 || file == _selected)
        return;
    // The old row is looked up before _selected changes, and both rows are announced after it, so
    // that a view reading SelectedRole sees the old row off and the new one on.
    const int before = rowOf(_selected);
    _selected = file;
    if (before >= 0)
        rowsChanged(before, before, {SelectedRole});
    rowsChanged(row, row, {SelectedRole});
    emit selectionChanged(_selected);
}

SheetOptions FileListModel::sheetOptions() const {
    return _options ? _options() : SheetOptions();
}

// Judged afresh on each call from the stored measurement and the options of the moment. No verdict
// is cached, so a change of options needs no invalidation, only a signal to read again.
FileCheck FileListModel::checkOf(const QueuedFilePtr& file) const {
    FileCheck check = FileCheck::of(_checks.of(file), file->path(), sheetOptions());
    check.copies = copiesOf(file);
    return check;
}

QList<FileCheck> FileListModel::checks() const {
    QList<FileCheck> checks;
    checks.reserve(_files.size());
    // Read once for the whole list, so that all rows are judged by the same options. The result is
    // in row order, which summary() relies on to match verdicts with fields.
    const SheetOptions options = sheetOptions();
    for (const QueuedFilePtr& file : _files) {
        checks.append(FileCheck::of(_checks.of(file), file->path(), options));
        checks.last().copies = copiesOf(file);
    }
    return checks;
}

void FileListModel::sheetOptionsChanged() {
    // Vector sheets have each file's page 1 read as vectors.
    _checks.follow(_files);
    if (!_files.isEmpty())
        rowsChanged(0, int(_files.size()) - 1, {VerdictRole, TagRole, Qt::ToolTipRole, Qt::DisplayRole});
    emit checksChanged();
}

// Replaces all earlier marks instead of adding to them, so an empty list clears them. For a file
// given with several batches the last one stays: pairs (A, 批次_1) and (A, 批次_3) leave A marked
// "打印失败 · 批次_3".
void FileListModel::markFailed(const QList<std::pair<QueuedFilePtr, QString>>& failed) {
    QHash<const QueuedFile*, QString> marks;
    for (const auto& [file, batch] : failed) {
        if (rowOf(file) >= 0)
            marks.insert(file.get(), QStringLiteral("打印失败 · ") + batch);
    }
    if (marks.isEmpty() && _failed.isEmpty())
        return;
    _failed = std::move(marks);
    if (!_files.isEmpty())
        rowsChanged(0, int(_files.size()) - 1, {FailedRole, Qt::ToolTipRole});
}

int FileListModel::copiesOf(const QueuedFilePtr& file) const {
    return file ? _copies.value(file.get(), FileCopies::least) : FileCopies::least;
}

void FileListModel::setCopies(const QueuedFilePtr& file, int copies) {
    const int row = rowOf(file);
    // Bounded before the comparison, so a value that bounds to the current count changes nothing
    // and emits nothing.
    copies = FileCopies::bounded(copies);
    if (row < 0 || copies == copiesOf(file))
        return;
    // The least count is stored as absence, which is also what copiesOf() returns for a file
    // without an entry.
    if (copies == FileCopies::least)
        _copies.remove(file.get());
    else
        _copies.insert(file.get(), copies);
    rowsChanged(row, row, {CopiesRole, Qt::ToolTipRole});
    emit copiesChanged(file, copies);
    emit checksChanged();
}

QList<QueuedFilePtr> FileListModel::runFiles() const {
    return FileCopies::expand(_files, [this](const QueuedFilePtr& file) { return copiesOf(file); });
}

// The one place that says which columns hold invoice fields. flags(), setData() and data() all go
// by it, so a field column added here becomes editable, sortable and marked when corrected;
// nullopt means a column the user cannot edit.
std::optional<InvoiceFields::Field> FileListModel::fieldOf(int column) {
    switch (column) {
    case Kind:
        return InvoiceFields::Field::Kind;
    case Date:
        return InvoiceFields::Field::Date;
    case Seller:
        return InvoiceFields::Field::SellerName;
    case Total:
        return InvoiceFields::Field::Total;
    default:
        return std::nullopt;
    }
}

InvoiceFields FileListModel::fields(int row) const {
    const QueuedFilePtr file = fileAt(row);
    if (!file)
        return {};
    // A correction is stored as a full set of fields, not as a difference, so it replaces the
    // file's own reading whole.
    const auto corrected = _corrected.constFind(file.get());
    return corrected != _corrected.cend() ? *corrected : file->identity().fields;
}

QString FileListModel::displayName(int row) const {
    const QueuedFilePtr file = fileAt(row);
    return file ? visibleText(file->displayName()) : QString();
}

// Counts only files whose verdict is Small, Large or EachPage; with any other verdict a file stays
// out of the summary. Each row counts once, whatever its number of copies.
InvoiceSummary FileListModel::summary() const {
    QList<InvoiceFields> placed;
    const QList<FileCheck> verdicts = checks();
    for (int row = 0; row < verdicts.size(); ++row) {
        switch (verdicts[row].verdict) {
        case FileCheck::Verdict::Small:
        case FileCheck::Verdict::Large:
        case FileCheck::Verdict::EachPage:
            placed.append(fields(row));
            break;
        default:
            break;
        }
    }
    return InvoiceSummary(placed);
}

void FileListModel::loadCorrections() {
    HistoryStore* store = _history.store();
    QList<QueuedFilePtr> files;
    // Emptying _uncorrected here means each file is asked about once, and files appended while the
    // history answers wait for the next queued call.
    std::swap(files, _uncorrected);
    QStringList sha256s;
    for (const QueuedFilePtr& file : std::as_const(files)) {
        if (!file->sha256().isEmpty())
            sha256s.append(file->sha256());
    }
    if (!store || sha256s.isEmpty())
        return;
    // The lists are handed over on the heap because the detached coroutine outlives this call; it
    // takes ownership on its first lines.
    startDetached(applyCorrections(store, new QList<QueuedFilePtr>(std::move(files)),
                                   new QStringList(std::move(sha256s))));
}

// Takes ownership of `rawFiles` and `rawSha256s` (async/Tasks.h, rule 2). The model may be gone by the
// time the history answers.
QCoro::Task<> FileListModel::applyCorrections(HistoryStore* store, QList<QueuedFilePtr>* rawFiles,
                                              QStringList* rawSha256s) {
    const std::unique_ptr<QList<QueuedFilePtr>> files(rawFiles);
    const std::unique_ptr<QStringList> sha256s(rawSha256s);
    const QPointer<FileListModel> guard(this);
    QHash<QString, InvoiceFields> kept;
    try {
        kept = co_await store->corrections(*sha256s);
    } catch (...) {
        // A history that cannot be read keeps no corrections; its problem shows where it is used.
        co_return;
    }
    // Must come before any member is touched, since the model may have been destroyed during the
    // await.
    if (!guard)
        co_return;
    QSet<int> changedRows;
    for (const QueuedFilePtr& file : *files) {
        // Looked up only now, because rows may have moved or gone during the await. A file already
        // in _corrected was edited meanwhile, and the user's newer text wins over the stored one.
        const int row = rowOf(file);
        const auto stored = kept.constFind(file->sha256());
        if (row < 0 || stored == kept.cend() || _corrected.contains(file.get()))
            continue;
        // Only what the user typed: the rest is as read now.
        InvoiceFields fields = file->identity().fields;
        // If the history holds a hand-typed seller and a date that was merely read, only the
        // seller is taken over; the date stays as the present reading has it. Two listed files
        // with the same content both get the correction, as the answer is keyed by hash.
        for (int f = 0; f < InvoiceFields::fieldCount; ++f) {
            const auto field = static_cast<InvoiceFields::Field>(f);
            if (stored->source(field) == FieldSource::Hand)
                fields.correct(field, stored->text(field));
        }
        _corrected.insert(file.get(), fields);
        changedRows.insert(row);
    }
    for (const int row : std::as_const(changedRows))
        rowsChanged(row, row, {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole, SortRole, CorrectedRole});
    if (!changedRows.isEmpty())
        emit fieldsChanged();
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && fieldOf(index.column()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool FileListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    const std::optional<InvoiceFields::Field> field = fieldOf(index.column());
    if (!field)
        return false;
    const QueuedFilePtr& file = _files.at(index.row());
    // Starts from the fields as now shown, so that correcting a second field keeps the first
    // correction, both in the list and in what is saved.
    InvoiceFields fields = this->fields(index.row());
    // Text that is unchanged apart from surrounding spaces is accepted without marking the field
    // as corrected by hand: closing an editor without typing leaves no trace.
    if (fields.text(*field) == value.toString().trimmed())
        return true;
    // False tells the view that the text was refused; the field keeps its earlier value and
    // nothing is saved.
    if (!fields.correct(*field, value.toString()))
        return false;
    // Put in the list before the save is started, so the row shows the correction without waiting
    // for the history. A file without a content hash has no key to save under and is corrected in
    // this list only.
    _corrected.insert(file.get(), fields);
    if (HistoryStore* store = _history.store(); store && !file->sha256().isEmpty()) {
        // Not kept: the list shows the correction all the same, and the history's problem shows
        // where the history is used.
        store->saveCorrection(file->sha256(), fields).onFailed([] {});
    }
    rowsChanged(index.row(), index.row(),
                {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole, Qt::FontRole, SortRole, CorrectedRole});
    emit fieldsChanged();
    return true;
}

// Spans every column, since roles such as the tooltip are answered in all of them. Both rows must
// exist; callers refreshing the whole list check for an empty one first.
void FileListModel::rowsChanged(int first, int last, const QList<int>& roles) {
    emit dataChanged(index(first, 0), index(last, ColumnCount - 1), roles);
}

// A table's cells have no children, so any valid parent has no rows.
int FileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_files.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QueuedFilePtr& file = _files.at(index.row());
    // A lambda, so that the history is asked only for the roles that show the mark and not on
    // every call.
    const auto printed = [&] {
        const QDateTime at = _history.printedAt(*file);
        return at.isValid() ? printedLabel(at) : QString();
    };
    // Field columns answer the roles that depend on the field here; any other role, such as the
    // tooltip, leaves this switch and is answered below as for the other columns.
    const std::optional<InvoiceFields::Field> field = fieldOf(index.column());
    if (field) {
        switch (role) {
        case Qt::DisplayRole: {
            const InvoiceFields f = fields(index.row());
            // The amount is formatted for display only. EditRole gives the plain field text, the
            // same text setData() compares with.
            return *field == InvoiceFields::Field::Total && f.totalFen ? Money::display(*f.totalFen)
                                                                       : visibleText(f.text(*field));
        }
        case Qt::EditRole:
            return fields(index.row()).text(*field);
        // Dates and totals sort by value, not by text: as text, a total of 1000 would come before
        // 900. A missing date or total gives an invalid variant instead of a made-up value.
        case SortRole: {
            const InvoiceFields f = fields(index.row());
            if (*field == InvoiceFields::Field::Date)
                return f.date.isValid() ? QVariant(f.date) : QVariant();
            if (*field == InvoiceFields::Field::Total)
                return f.totalFen ? QVariant(*f.totalFen) : QVariant();
            return f.text(*field);
        }
        case CorrectedRole:
            return fields(index.row()).source(*field) == FieldSource::Hand;
        case Qt::FontRole: {
            if (fields(index.row()).source(*field) != FieldSource::Hand)
                return {};
            QFont corrected;
            corrected.setItalic(true);
            return corrected;
        }
        case Qt::TextAlignmentRole:
            if (*field == InvoiceFields::Field::Total)
                return QVariant(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        default:
            break;
        }
    }
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Name:
            return visibleText(file->displayName());
        case Check:
            return checkOf(file).tag();
        case Printed:
            return printed();
        default:
            return QString();
        }
    case Qt::ToolTipRole: {
        // The path and the check's description are always there; each later line is added only
        // when it has something to say.
        QString tip = file->path() + QLatin1Char('\n') + checkOf(file).description();
        // A narrow row may not show these; the tooltip has them all.
        if (const QString label = printed(); !label.isEmpty())
            tip += QLatin1Char('\n') + label;
        if (const QString failed = _failed.value(file.get()); !failed.isEmpty())
            tip += QLatin1Char('\n') + failed;
        if (const int copies = copiesOf(file); copies > FileCopies::least)
            tip += QStringLiteral("\n份数: ") + QString::number(copies);
        const InvoiceFields f = fields(index.row());
        if (const QString disagreement = f.disagreementText(); !disagreement.isEmpty())
            tip += QLatin1Char('\n') + disagreement;
        // Said only in the corrected field's own column, whereas the lines above appear whichever
        // column the pointer is on.
        if (field && f.source(*field) == FieldSource::Hand)
            tip += QLatin1Char('\n') + InvoiceFields::label(*field) + QStringLiteral("：已手动更正");
        return tip;
    }
    case PathRole:
        return file->path();
    case VerdictRole:
        return int(checkOf(file).verdict);
    case TagRole:
        return checkOf(file).tag();
    case SelectedRole:
        return file == _selected;
    case PrintedRole:
        return printed();
    case FailedRole:
        return _failed.value(file.get());
    case CopiesRole:
        return copiesOf(file);
    default:
        return {};
    }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    // Indexed by column number, so a column that is added or moved needs its title at the same
    // position; the check above bounds section by ColumnCount, not by the length of this array.
    static const char* const titles[] = {"文件", "检查", "已打印", "类型", "日期", "销售方", "价税合计"};
    return QString::fromUtf8(titles[section]);
}

} // namespace tessavo

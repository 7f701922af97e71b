/*
 * Mirrors a file list, its check results and its print labels into a Qt list model, signalling the
 * rows that differ so that views keep their state elsewhere. sync() sets the rows, and the other
 * two sync methods attach data to them, so it must run first when the list changes. Checks and
 * labels are keyed by the file's address, which lets them follow a file when its row number
 * shifts.
 */
#include "pages/FileListModel.h"

#include "home/HomePageState.h"
#include "log/VisibleText.h"

namespace tessavo {

// With A B C D becoming A X D, head and tail are both 1: rows 1 to 2 are removed, then row 1 is
// inserted. A mere reordering also counts as removal and insertion.
void FileListModel::sync(const QList<QueuedFilePtr>& files, const QueuedFilePtr& selected) {
    if (files != _files) {
        // The rows that stay at the start and at the end; what lies between was replaced.
        qsizetype head = 0;
        while (head < files.size() && head < _files.size() && files[head] == _files[head])
            ++head;
        qsizetype tail = 0;
        // Subtracting head keeps a row from being counted at both ends, as when A A becomes A.
        while (tail < files.size() - head && tail < _files.size() - head &&
               files[files.size() - 1 - tail] == _files[_files.size() - 1 - tail])
            ++tail;
        const int oldEnd = int(_files.size() - tail);
        if (oldEnd > head) {
            beginRemoveRows({}, int(head), oldEnd - 1);
            _files.remove(head, oldEnd - head);
            endRemoveRows();
        }
        const int newEnd = int(files.size() - tail);
        if (newEnd > head) {
            beginInsertRows({}, int(head), newEnd - 1);
            // Only the common head and tail are left by now, so assigning the whole list adds just
            // the announced rows.
            _files = files;
            endInsertRows();
        }
    }
    if (selected != _selected) {
        // The new selection is stored before the signals, so views that read back see it. A null
        // or no longer listed file has no row to signal.
        const QueuedFilePtr previous = std::exchange(_selected, selected);
        for (const QueuedFilePtr& changed : {previous, selected}) {
            const qsizetype row = changed ? _files.indexOf(changed) : -1;
            if (row >= 0)
                emit dataChanged(index(int(row)), index(int(row)), {SelectedRole});
        }
    }
}

// Results are matched to files by row, so `checks` must be in the order of the last sync().
// Changes in rows 2 and 5 give one signal for 2 to 5. A file without an earlier result is recorded
// silently.
void FileListModel::syncChecks(const QList<FileCheck>& checks) {
    // One range over the rows that changed: checks complete one by one, so it is mostly one row.
    int first = -1;
    int last = -1;
    QHash<const QueuedFile*, FileCheck> shown;
    shown.reserve(_files.size());
    for (int row = 0; row < _files.size() && row < checks.size(); ++row) {
        const QueuedFile* file = _files[row].get();
        const auto before = _checks.constFind(file);
        if (before != _checks.constEnd() && before->verdict != checks[row].verdict) {
            first = first < 0 ? row : first;
            last = row;
        }
        shown.insert(file, checks[row]);
    }
    // Replacing the table drops files no longer listed, whose addresses could be reused. It
    // precedes the signal because views read data() in response.
    _checks = std::move(shown);
    if (first >= 0)
        emit dataChanged(index(first), index(last), {VerdictRole, TagRole, Qt::ToolTipRole});
}

void FileListModel::syncPrinted(const std::function<QDateTime(const QueuedFile&)>& printedAt) {
    QHash<const QueuedFile*, QString> printed;
    for (const QueuedFilePtr& file : std::as_const(_files)) {
        const QDateTime at = printedAt(*file);
        if (at.isValid())
            printed.insert(file.get(), HomePageState::printedLabel(at));
    }
    if (printed == _printed)
        return;
    for (qsizetype row = 0; row < _files.size(); ++row) {
        const QueuedFile* file = _files[row].get();
        if (printed.value(file) != _printed.value(file)) {
            // Updated before its signal, so that data() already returns the new label.
            _printed[file] = printed.value(file);
            emit dataChanged(index(int(row)), index(int(row)), {PrintedRole});
        }
    }
    _printed = std::move(printed);
}

QueuedFilePtr FileListModel::fileAt(int row) const {
    return row >= 0 && row < _files.size() ? _files[row] : nullptr;
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : int(_files.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    // An invalid index has row -1, for which fileAt() returns null.
    const QueuedFilePtr file = fileAt(index.row());
    if (!file)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return visibleText(file->displayName());
    case Qt::ToolTipRole: {
        QString tip = file->path() + QLatin1Char('\n') + _checks.value(file.get()).description();
        // A narrow row may show only this; the tooltip has both.
        if (const QString printed = _printed.value(file.get()); !printed.isEmpty())
            tip += QLatin1Char('\n') + printed;
        return tip;
    }
    case PathRole:
        return file->path();
    case VerdictRole:
        return int(_checks.value(file.get()).verdict);
    case TagRole:
        return _checks.value(file.get()).tag();
    case SelectedRole:
        return file == _selected;
    case PrintedRole:
        return _printed.value(file.get());
    default:
        return {};
    }
}

} // namespace tessavo

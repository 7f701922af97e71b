#include "home/FileListModel.h"

#include "history/HistoryRecords.h"
#include "home/FileChecks.h"
#include "home/PrintedBefore.h"
#include "intake/FileCopies.h"
#include "log/VisibleText.h"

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
    connect(&_history, &PrintedBefore::marksChanged, this, [this] {
        if (!_files.isEmpty())
            rowsChanged(0, int(_files.size()) - 1, {PrintedRole, Qt::ToolTipRole, Qt::DisplayRole});
    });
}

QueuedFilePtr FileListModel::fileAt(int row) const {
    return row >= 0 && row < _files.size() ? _files[row] : nullptr;
}

int FileListModel::rowOf(const QueuedFilePtr& file) const {
    return file ? int(_files.indexOf(file)) : -1;
}

InvoiceFields FileListModel::fields(int row) const {
    Q_UNUSED(row)
    return {};
}

void FileListModel::append(const QueuedFilePtr& file) {
    const int row = int(_files.size());
    beginInsertRows({}, row, row);
    _files.append(file);
    endInsertRows();
    // One follow for a whole intake: it walks the list, and a folder may bring thousands of files.
    if (!_followQueued) {
        _followQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                _followQueued = false;
                _checks.follow(_files);
            },
            Qt::QueuedConnection);
    }
}

void FileListModel::remove(const QList<QueuedFilePtr>& files) {
    bool selectionGone = false;
    for (const QueuedFilePtr& file : files) {
        const int row = rowOf(file);
        if (row < 0)
            continue;
        beginRemoveRows({}, row, row);
        _files.remove(row);
        _failed.remove(file.get());
        _copies.remove(file.get());
        endRemoveRows();
        selectionGone = selectionGone || file == _selected;
    }
    _checks.follow(_files);
    if (selectionGone) {
        _selected.reset();
        emit selectionChanged(_selected);
    }
}

void FileListModel::clear() {
    if (!_files.isEmpty()) {
        beginRemoveRows({}, 0, int(_files.size()) - 1);
        _files.clear();
        _failed.clear();
        _copies.clear();
        endRemoveRows();
    }
    _checks.follow(_files);
    if (_selected) {
        _selected.reset();
        emit selectionChanged(_selected);
    }
}

void FileListModel::select(const QueuedFilePtr& file) {
    const int row = rowOf(file);
    if (row < 0 || file == _selected)
        return;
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

FileCheck FileListModel::checkOf(const QueuedFilePtr& file) const {
    FileCheck check = FileCheck::of(_checks.of(file), file->path(), sheetOptions());
    check.copies = copiesOf(file);
    return check;
}

QList<FileCheck> FileListModel::checks() const {
    QList<FileCheck> checks;
    checks.reserve(_files.size());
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
    copies = FileCopies::bounded(copies);
    if (row < 0 || copies == copiesOf(file))
        return;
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

void FileListModel::rowsChanged(int first, int last, const QList<int>& roles) {
    emit dataChanged(index(first, 0), index(last, ColumnCount - 1), roles);
}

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
    const auto printed = [&] {
        const QDateTime at = _history.printedAt(*file);
        return at.isValid() ? printedLabel(at) : QString();
    };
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
        QString tip = file->path() + QLatin1Char('\n') + checkOf(file).description();
        // A narrow row may not show these; the tooltip has them all.
        if (const QString label = printed(); !label.isEmpty())
            tip += QLatin1Char('\n') + label;
        if (const QString failed = _failed.value(file.get()); !failed.isEmpty())
            tip += QLatin1Char('\n') + failed;
        if (const int copies = copiesOf(file); copies > FileCopies::least)
            tip += QStringLiteral("\n份数: ") + QString::number(copies);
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
    static const char* const titles[] = {"文件", "检查", "已打印", "类型", "日期", "销售方", "金额"};
    return QString::fromUtf8(titles[section]);
}

} // namespace tessavo

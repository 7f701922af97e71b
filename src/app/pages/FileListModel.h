#pragma once

#include "intake/FileCheck.h"
#include "intake/QueuedFile.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>

#include <functional>

namespace tessavo {

// The rows of the file list: one per queued file, in list order. The view asks only for the rows in
// view; sync() turns a change of the list into the insertions and removals it amounts to, so the view
// keeps its scroll position when files are added or removed.
class FileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        SelectedRole = Qt::UserRole + 1,
        PathRole,
        PrintedRole, // "已打印 MM-dd HH:mm" when the file's content was printed before, else empty
        VerdictRole, // FileCheck::Verdict, as an int
        TagRole,     // the check's short tag
    };

    using QAbstractListModel::QAbstractListModel;

    void sync(const QList<QueuedFilePtr>& files, const QueuedFilePtr& selected);
    // What each file was found to be (HomePageState::checks, in list order, after sync); rows whose
    // verdict changes are redrawn.
    void syncChecks(const QList<FileCheck>& checks);
    // When each file was printed before (HomePageState::printedAt); rows whose label changes are redrawn.
    void syncPrinted(const std::function<QDateTime(const QueuedFile&)>& printedAt);
    QueuedFilePtr fileAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<QueuedFilePtr> _files;
    QHash<const QueuedFile*, FileCheck> _checks; // as the rows show them
    QueuedFilePtr _selected;
    QHash<const QueuedFile*, QString> _printed; // for the files of _files printed before
};

} // namespace tessavo

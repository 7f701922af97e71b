#pragma once

#include "intake/QueuedFile.h"

#include <QAbstractListModel>

namespace tessavo {

// The rows of the file list: one per queued file, in list order. The view asks only for the rows in
// view; sync() turns a change of the list into the insertions and removals it amounts to, so the view
// keeps its scroll position when files are added or removed.
class FileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { SelectedRole = Qt::UserRole + 1, PathRole };

    using QAbstractListModel::QAbstractListModel;

    void sync(const QList<QueuedFilePtr>& files, const QueuedFilePtr& selected);
    QueuedFilePtr fileAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<QueuedFilePtr> _files;
    QueuedFilePtr _selected;
};

} // namespace tessavo

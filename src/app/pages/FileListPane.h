#pragma once

#include "intake/QueuedFile.h"

#include <QWidget>

class QLabel;
class QMenu;
class QSortFilterProxyModel;
class QTreeView;
class QPushButton;
class QStackedWidget;

namespace tessavo {

class FileListModel;
class IconButton;
class HomePageState;

// The left pane: "文件列表 (N)" with the add buttons, the rows or the drop hint, and "Clear".
class FileListPane : public QWidget {
    Q_OBJECT
public:
    explicit FileListPane(HomePageState& state, QWidget* parent = nullptr);

    QLabel* title() const { return _title; }
    // What a run of the list would make: sheets, batches, skipped and unreadable files.
    QLabel* plan() const { return _plan; }
    // The rows in list order, or sorted by a field column: a click on a field's header sorts by it
    // (again: the other way), a third click, or one on "文件", puts the list's own order back. Sorting
    // only shows the rows another way: the run keeps the list's order.
    QTreeView* list() const { return _list; }
    QSortFilterProxyModel* sortedRows() const { return _sorted; }
    QLabel* hint() const { return _hint; }
    QPushButton* clearButton() const { return _clear; }
    IconButton* addFileButton() const { return _addFile; }
    IconButton* addFolderButton() const { return _addFolder; }
    // The context menu of `file`'s row, made anew (the caller owns it): its copies, "份数".
    QMenu* rowMenu(const QueuedFilePtr& file);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncRows();
    void syncPlan();
    void sortBy(int column);
    void fitColumns();
    // The list's file shown in the view's `row`.
    QueuedFilePtr fileInRow(int row) const;

    HomePageState& _state;
    FileListModel* _model;
    QLabel* _title;
    QLabel* _plan;
    IconButton* _addFile;
    IconButton* _addFolder;
    QStackedWidget* _area;
    QLabel* _hint;
    QSortFilterProxyModel* _sorted;
    QTreeView* _list;
    QWidget* _footer;
    QPushButton* _clear;
};

} // namespace tessavo

#pragma once

#include "intake/QueuedFile.h"

#include <QMenu>

namespace tessavo {

class FileListModel;

// "份数" in a row's context menu: ×1 to ×9, the file's count checked; choosing one sets it.
class CopiesMenu : public QMenu {
    Q_OBJECT
public:
    // `model` must outlive the menu; `file` is one of its rows.
    CopiesMenu(FileListModel& model, QueuedFilePtr file, QWidget* parent = nullptr);
};

} // namespace tessavo

#include "pages/CopiesMenu.h"

#include "home/FileListModel.h"
#include "intake/FileCopies.h"

#include <QActionGroup>

namespace tessavo {

CopiesMenu::CopiesMenu(FileListModel& model, QueuedFilePtr file, QWidget* parent)
    : QMenu(QStringLiteral("份数"), parent) {
    setObjectName(QStringLiteral("copiesMenu"));
    auto* group = new QActionGroup(this);
    const int current = model.copiesOf(file);
    for (int copies = FileCopies::least; copies <= FileCopies::most; ++copies) {
        QAction* action = addAction(QStringLiteral("×") + QString::number(copies));
        action->setCheckable(true);
        action->setChecked(copies == current);
        action->setActionGroup(group);
        // The model, not the menu, holds the file: a row removed meanwhile is passed over there.
        connect(action, &QAction::triggered, &model,
                [&model, file, copies] { model.setCopies(file, copies); });
    }
}

} // namespace tessavo

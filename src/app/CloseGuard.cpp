#include "CloseGuard.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QWidget>

namespace tessavo {

CloseGuard::CloseGuard(QWidget* window, std::function<bool()> busy, std::function<bool()> confirm)
    : QObject(window)
    , _busy(std::move(busy))
    , _confirm(std::move(confirm)) {
    window->installEventFilter(this);
}

bool CloseGuard::askUser(QWidget* window) {
    return QMessageBox::question(window, QStringLiteral("正在打印"),
                                 QStringLiteral("打印仍在进行中。现在关闭，尚未发送的批次将不会打印。\n确定要关闭吗？"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

bool CloseGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && _busy() && !_confirm()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tessavo

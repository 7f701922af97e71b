#pragma once

#include <QStringList>
#include <QWidget>

namespace tessavo {

// The part of the window that takes dropped files and folders. While `highlighted` it shows a blue
// border and tint above its content, which tells the user that a drop will be taken.
class DropArea : public QWidget {
    Q_OBJECT
public:
    explicit DropArea(QWidget* parent = nullptr);

    void setContent(QWidget* content);
    void setHighlighted(bool highlighted);
    bool isHighlighted() const;

signals:
    void dragEntered();
    void dragLeft();
    // The local paths of the dropped items, in the order the platform gives them.
    void dropped(const QStringList& paths);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* _highlight;
};

} // namespace tessavo

#pragma once

#include <QWidget>

namespace tessavo {

// The home screen: file list, preview and activity log.
class HomePage : public QWidget {
    Q_OBJECT
public:
    explicit HomePage(QWidget* parent = nullptr);
};

} // namespace tessavo

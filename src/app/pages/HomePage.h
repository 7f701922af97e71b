#pragma once

#include <QWidget>

namespace tessavo {

// The home screen: file list, preview and activity log.
class HomePage : public QWidget {
    Q_OBJECT
public:
    explicit HomePage(QWidget* parent = nullptr);

public slots:
    // Builds the screen again from the state (after a change the state does not announce itself).
    void rebuild();

signals:
    // The app bar's settings and About buttons; the application opens the dialog and the page.
    void settingsRequested();
    void aboutRequested();
};

} // namespace tessavo

#pragma once

#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace tessavo {

class AppBar;
class IconButton;

// What the screens reached from the home screen and left with a back button (the history, the summary)
// are made of: the app bar with the screen's title and the back button at its left, over the body,
// with the margins these screens share. The screen connects the button.
struct ScreenFrame {
    AppBar* appBar = nullptr;
    IconButton* back = nullptr; // named "backButton"
    QVBoxLayout* body = nullptr;

    // Lays `screen` out as such a screen; its body is empty, for the screen's parts.
    static ScreenFrame build(QWidget* screen, const QString& title);
    // A plain-text label in the colour of secondary text: counts, messages, where a table comes from.
    static QLabel* secondaryLabel(const QWidget* screen);
};

} // namespace tessavo

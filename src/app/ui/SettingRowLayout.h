#pragma once

class QLabel;
class QWidget;

namespace tessavo {

// The look every row of the settings dialog shares: a title over a wrapping grey line that says what
// the setting does, on the left, and the row's control centred on the right.
void layOutSettingRow(QWidget* row, QLabel* title, QLabel* subtitle, QWidget* control);

} // namespace tessavo

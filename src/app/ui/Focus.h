#pragma once

class QWidget;

namespace tessavo {

// Gives the keyboard focus to the first widget inside `container` that Tab can reach; with none, to the
// container itself. False when nothing could take it.
bool focusFirstWithin(QWidget* container);

// Moves the keyboard focus to the next (or previous) widget inside `container` that Tab can reach,
// wrapping around at the ends, so that Tab never leaves a modal layer. False when there is none.
bool moveFocusWithin(QWidget* container, bool next);

} // namespace tessavo

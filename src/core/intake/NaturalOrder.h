#pragma once

#include <QStringView>

namespace tessavo {

// The order in which Windows' Explorer lists names, on every system: runs of digits compare by their
// value ("inv_2" before "inv_10"; "007" equals "7" and then sorts before it), the rest by character
// without regard to case. Names equal that way fall back to plain comparison, so the order is total.
bool naturalLess(QStringView a, QStringView b);

} // namespace tessavo

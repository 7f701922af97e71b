#pragma once

namespace tessavo {

// A4 portrait in PDF points (1/72 inch): the sheets of every batch and the paper they are printed on.
namespace a4 {
inline constexpr double width = 595.275590551181;
inline constexpr double height = 841.8897637795275;
inline constexpr double halfHeight = 420.94488188976374;
} // namespace a4

} // namespace tessavo

/*
 * Sizes a vector page at RenderSize's default of two pixels per point.
 */
#include "protocol/VectorPage.h"

#include "protocol/RenderSize.h"

namespace tessavo {

QSize VectorPage::pixelSize() const {
    return RenderSize::of(_size);
}

} // namespace tessavo

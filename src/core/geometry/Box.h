#pragma once

namespace tessavo {

// A rectangle on a sheet in points, placed from the sheet's top-left corner: left edge, distance of its
// top from the sheet's top edge, width and height.
struct Box {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;

    bool operator==(const Box&) const = default;
};

// The largest box with the image's proportions that fits in `box`, its top-left corner on the box's
// top-left corner (left-over room lies right of it or below it; never centred). Equal ratios fill the
// box's width. An image without pixels gives an empty box at the corner.
Box fitTopLeft(int pixelWidth, int pixelHeight, const Box& box);

// Whether a page of pixelWidth x pixelHeight is drawn larger in `box` after a quarter turn, the fit rule
// applying to the turned page. A tie (a square page, a square box) keeps the page upright; so does a page
// without pixels.
bool turnsLarger(int pixelWidth, int pixelHeight, const Box& box);

} // namespace tessavo

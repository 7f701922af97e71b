#pragma once

namespace tessavo {

// The zoom of a view of pages: it follows the view's size (the scale that fits, which the view works out)
// until the user zooms, and from then on stays at a scale of its own, in steps of 25 % between 25 % and
// 400 % of the page's size at 96 dpi. Scales are logical pixels per point.
class ViewZoom {
public:
    static constexpr double minPercent = 25;
    static constexpr double maxPercent = 400;
    // The scale of 100 %.
    static constexpr double pixelsPerPointAt100 = 96.0 / 72.0;

    bool fits() const { return _fits; }
    // The scale in use, given the one that fits the view now.
    double scale(double fitting) const { return _fits ? fitting : _fixed; }

    static double percent(double scale);
    static bool canZoomIn(double scale);
    static bool canZoomOut(double scale);
    // One step from `scale`, within the range.
    static double zoomedIn(double scale);
    static double zoomedOut(double scale);

    void fit() { _fits = true; }
    void fix(double scale) {
        _fits = false;
        _fixed = scale;
    }

private:
    bool _fits = true;
    double _fixed = 1;
};

} // namespace tessavo

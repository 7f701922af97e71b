#include "ui/ViewZoom.h"

#include <algorithm>

namespace tessavo {

namespace {

constexpr double step = 1.25;
// Half a percent of slack, so that a scale reached by steps and rounding still counts as the limit.
constexpr double slackPercent = 0.5;

} // namespace

double ViewZoom::percent(double scale) {
    return scale / pixelsPerPointAt100 * 100;
}

bool ViewZoom::canZoomIn(double scale) {
    return percent(scale) < maxPercent - slackPercent;
}

bool ViewZoom::canZoomOut(double scale) {
    return percent(scale) > minPercent + slackPercent;
}

double ViewZoom::zoomedIn(double scale) {
    return std::min(scale * step, maxPercent / 100 * pixelsPerPointAt100);
}

double ViewZoom::zoomedOut(double scale) {
    return std::max(scale / step, minPercent / 100 * pixelsPerPointAt100);
}

} // namespace tessavo

#include "ui/WeightedSplitter.h"

#include "ui/ColorScheme.h"

#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace tessavo {

namespace {
// Sizes are handed to QSplitter as proportions; it scales them to the space it has.
constexpr double proportionScale = 100000.0;
} // namespace

WeightedSplitter::WeightedSplitter(Qt::Orientation orientation, std::array<double, 2> weights,
                                   std::array<Limits, 2> limits, QWidget* parent)
    : QSplitter(orientation, parent)
    , _weights(weights)
    , _limits(limits) {
    setHandleWidth(dividerThickness);
    setChildrenCollapsible(false);
    const ColorScheme scheme = ColorScheme::forPalette(palette());
    setStyleSheet(QStringLiteral("QSplitter::handle { background: %1; }"
                                 "QSplitter::handle:hover { background: %2; }"
                                 "QSplitter::handle:pressed { background: %3; }")
                      .arg(scheme.divider.name(), scheme.dividerHover.name(), scheme.dividerPressed.name()));
    connect(this, &QSplitter::splitterMoved, this, [this] { keepWithinLimits(); });
}

void WeightedSplitter::addPane(QWidget* pane) {
    pane->setMinimumSize(1, 1);
    addWidget(pane);
}

void WeightedSplitter::applyWeights() {
    setSizes(
        {static_cast<int>(_weights[0] * proportionScale), static_cast<int>(_weights[1] * proportionScale)});
}

double WeightedSplitter::firstFraction() const {
    const QList<int> s = sizes();
    if (s.size() < 2 || s[0] + s[1] <= 0)
        return _weights[0];
    return double(s[0]) / double(s[0] + s[1]);
}

void WeightedSplitter::resizeEvent(QResizeEvent* event) {
    QSplitter::resizeEvent(event);
    keepWithinLimits();
}

void WeightedSplitter::keepWithinLimits() {
    const QList<int> s = sizes();
    if (_adjusting || s.size() < 2 || !widget(1) || widget(1)->isHidden())
        return;
    const int total = s[0] + s[1];
    if (total <= 0)
        return;
    // The first pane's range, narrowed by what the second pane's range leaves it.
    const double low = std::max(_limits[0].min, 1.0 - _limits[1].max);
    const double high = std::min(_limits[0].max, 1.0 - _limits[1].min);
    const double fraction = std::clamp(double(s[0]) / total, low, high);
    const int first = static_cast<int>(std::lround(fraction * total));
    if (first == s[0])
        return;
    _adjusting = true;
    setSizes({first, total - first});
    _adjusting = false;
}

} // namespace tessavo

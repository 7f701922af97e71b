#pragma once

#include <QSplitter>

#include <array>

namespace tessavo {

// A two-pane split whose panes share the space by weight, each kept within a range of fractions of the
// whole however the divider is dragged or the window resized.
class WeightedSplitter : public QSplitter {
    Q_OBJECT
public:
    struct Limits {
        double min;
        double max;
    };

    WeightedSplitter(Qt::Orientation orientation, std::array<double, 2> weights, std::array<Limits, 2> limits,
                     QWidget* parent = nullptr);

    // Adds the next pane. Its own minimum size is dropped: the limits decide how small it may get.
    void addPane(QWidget* pane);
    // Puts the divider back where the weights say.
    void applyWeights();
    // The first pane's share of the space the panes have (the divider not counted).
    double firstFraction() const;

    static constexpr int dividerThickness = 12;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void keepWithinLimits();

    std::array<double, 2> _weights;
    std::array<Limits, 2> _limits;
    bool _adjusting = false;
};

} // namespace tessavo

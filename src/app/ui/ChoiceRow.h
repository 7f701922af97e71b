#pragma once

#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;

namespace tessavo {

// A setting with a few named values as one row: a title, a smaller subtitle below it and, at the right,
// a drop-down list of the values. Laid out like SwitchRow, so that the two sit in one column.
class ChoiceRow : public QWidget {
    Q_OBJECT
public:
    ChoiceRow(const QString& title, const QString& subtitle, const QStringList& choices,
              QWidget* parent = nullptr);

    int currentIndex() const;
    // Shows value `index` without reporting it as the user's choice.
    void setCurrentIndex(int index);

    // The width of the list at which its longest value fits beside the arrow.
    int fittingChoicesWidth() const;

    QComboBox* comboBox() const { return _choices; }
    QLabel* titleLabel() const { return _title; }
    QLabel* subtitleLabel() const { return _subtitle; }

signals:
    // The user chose value `index` (also when it was the one shown).
    void activated(int index);

private:
    QLabel* _title;
    QLabel* _subtitle;
    QComboBox* _choices;
};

} // namespace tessavo

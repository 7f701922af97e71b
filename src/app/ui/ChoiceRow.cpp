#include "ui/ChoiceRow.h"

#include "ui/SettingRowLayout.h"

#include <QComboBox>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>

namespace tessavo {

ChoiceRow::ChoiceRow(const QString& title, const QString& subtitle, const QStringList& choices,
                     QWidget* parent)
    : QWidget(parent)
    , _title(new QLabel(title))
    , _subtitle(new QLabel(subtitle))
    , _choices(new QComboBox) {
    _choices->addItems(choices);
    _choices->setCursor(Qt::PointingHandCursor);
    layOutSettingRow(this, _title, _subtitle, _choices);

    connect(_choices, &QComboBox::activated, this, &ChoiceRow::activated);
}

int ChoiceRow::fittingChoicesWidth() const {
    // The list's own size hint leaves some styles' text area narrower than full-width CJK text.
    int widest = 0;
    for (int i = 0; i < _choices->count(); ++i)
        widest = std::max(widest, _choices->fontMetrics().horizontalAdvance(_choices->itemText(i)));
    QStyleOptionComboBox option;
    option.initFrom(_choices);
    option.rect = QRect(QPoint(0, 0), _choices->sizeHint());
    const QRect field = _choices->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                          QStyle::SC_ComboBoxEditField, _choices);
    return option.rect.width() + std::max(0, widest - field.width());
}

int ChoiceRow::currentIndex() const {
    return _choices->currentIndex();
}

void ChoiceRow::setCurrentIndex(int index) {
    _choices->setCurrentIndex(index);
}

} // namespace tessavo

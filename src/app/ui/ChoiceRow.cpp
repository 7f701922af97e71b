#include "ui/ChoiceRow.h"

#include "ui/ColorScheme.h"
#include "ui/Fonts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>

#include <algorithm>

namespace tessavo {

ChoiceRow::ChoiceRow(const QString& title, const QString& subtitle, const QStringList& choices,
                     QWidget* parent)
    : QWidget(parent)
    , _title(new QLabel(title))
    , _subtitle(new QLabel(subtitle))
    , _choices(new QComboBox) {
    _title->setFont(scaledFont(_title->font(), 16.0 / 14, QFont::Medium));
    _subtitle->setFont(scaledFont(_subtitle->font(), 13.0 / 14));
    _subtitle->setWordWrap(true);
    const ColorScheme scheme = ColorScheme::forPalette(palette());
    QPalette subtitlePalette = _subtitle->palette();
    subtitlePalette.setColor(QPalette::WindowText, scheme.onSurfaceVariant);
    _subtitle->setPalette(subtitlePalette);

    _choices->addItems(choices);
    _choices->setCursor(Qt::PointingHandCursor);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(_title);
    texts->addWidget(_subtitle);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 12, 10);
    row->setSpacing(16);
    row->addLayout(texts, 1);
    row->addWidget(_choices, 0, Qt::AlignVCenter);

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

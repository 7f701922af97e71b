#include "ui/ChoiceRow.h"

#include "ui/ColorScheme.h"
#include "ui/Fonts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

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

int ChoiceRow::currentIndex() const {
    return _choices->currentIndex();
}

void ChoiceRow::setCurrentIndex(int index) {
    _choices->setCurrentIndex(index);
}

} // namespace tessavo

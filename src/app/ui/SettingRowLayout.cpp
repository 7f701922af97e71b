#include "ui/SettingRowLayout.h"

#include "ui/ColorScheme.h"
#include "ui/Fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tessavo {

void layOutSettingRow(QWidget* row, QLabel* title, QLabel* subtitle, QWidget* control) {
    title->setFont(scaledFont(title->font(), 16.0 / 14, QFont::Medium));
    subtitle->setFont(scaledFont(subtitle->font(), 13.0 / 14));
    subtitle->setWordWrap(true);
    QPalette subtitlePalette = subtitle->palette();
    subtitlePalette.setColor(QPalette::WindowText, ColorScheme::forPalette(row->palette()).onSurfaceVariant);
    subtitle->setPalette(subtitlePalette);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title);
    texts->addWidget(subtitle);

    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 10, 12, 10);
    layout->setSpacing(16);
    layout->addLayout(texts, 1);
    layout->addWidget(control, 0, Qt::AlignVCenter);
}

} // namespace tessavo

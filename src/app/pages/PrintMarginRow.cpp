#include "pages/PrintMarginRow.h"

#include <QComboBox>

namespace tessavo {

namespace {

// Common office printers cannot print the outer 3 to 5 mm; 10 mm suits a sheet that is hole-punched.
const QList<double> offeredWidths{3, 5, 10};

QString widthText(double millimetres) {
    return QString::number(millimetres) + QStringLiteral(" 毫米");
}

} // namespace

PrintMarginRow::PrintMarginRow(QWidget* parent)
    : ChoiceRow(QStringLiteral("打印边距"), QStringLiteral("打印机印不到纸边时，让排版离开纸边"),
                {QStringLiteral("无"), QStringLiteral("按打印机")}, parent) {
    for (double width : offeredWidths)
        comboBox()->addItem(widthText(width), width);
    connect(this, &ChoiceRow::activated, this, [this] { emit marginChosen(margin()); });
}

SheetMargin PrintMarginRow::margin() const {
    const int index = currentIndex();
    if (index <= 0)
        return {};
    if (index == 1)
        return SheetMargin{SheetMargin::Kind::Printer, 0};
    return SheetMargin{SheetMargin::Kind::Width, comboBox()->itemData(index).toDouble()};
}

void PrintMarginRow::setMargin(const SheetMargin& margin) {
    setCurrentIndex(_indexOf(margin));
}

int PrintMarginRow::_indexOf(const SheetMargin& margin) {
    switch (margin.kind) {
    case SheetMargin::Kind::None:
        return 0;
    case SheetMargin::Kind::Printer:
        return 1;
    case SheetMargin::Kind::Width:
        break;
    }
    const int found = comboBox()->findData(margin.millimetres);
    if (found >= 0)
        return found;
    comboBox()->addItem(widthText(margin.millimetres), margin.millimetres);
    return comboBox()->count() - 1;
}

} // namespace tessavo

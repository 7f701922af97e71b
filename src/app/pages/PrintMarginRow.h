#pragma once

#include "geometry/SheetMargin.h"
#include "ui/ChoiceRow.h"

namespace tessavo {

// The sheets' margin ("打印边距") as a choice row: 无, 按打印机, or one of a few widths. A saved width
// that is not among them (given by hand) is offered as well, so that showing it never changes it.
class PrintMarginRow : public ChoiceRow {
    Q_OBJECT
public:
    explicit PrintMarginRow(QWidget* parent = nullptr);

    SheetMargin margin() const;
    // Shows `margin` without reporting it as the user's choice.
    void setMargin(const SheetMargin& margin);

signals:
    void marginChosen(const SheetMargin& margin);

private:
    int _indexOf(const SheetMargin& margin);
};

} // namespace tessavo

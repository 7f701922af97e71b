#include "pages/HomePage.h"

namespace tessavo {

HomePage::HomePage(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("homePage"));
}

void HomePage::rebuild() {}

} // namespace tessavo

#include "ui/CenteredBox.h"

namespace tessavo {

CenteredBox::CenteredBox(QWidget* content, int maxWidth, QWidget* parent)
    : QWidget(parent)
    , _content(content)
    , _maxWidth(maxWidth) {
    _content->setParent(this);
    _place();
}

QSize CenteredBox::sizeHint() const {
    return _content->sizeHint().boundedTo({_maxWidth, QWIDGETSIZE_MAX});
}

QSize CenteredBox::minimumSizeHint() const {
    return _content->minimumSizeHint().boundedTo({_maxWidth, QWIDGETSIZE_MAX});
}

void CenteredBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _place();
}

void CenteredBox::_place() {
    const int w = qMin(width(), _maxWidth);
    _content->setGeometry((width() - w) / 2, 0, w, height());
}

} // namespace tessavo

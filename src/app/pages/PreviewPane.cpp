#include "pages/PreviewPane.h"

#include "home/HomePageState.h"
#include "ui/ColorScheme.h"
#include "ui/ElidedLabel.h"
#include "ui/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QVBoxLayout>

namespace tessavo {

PreviewPane::PreviewPane(HomePageState& state, QWidget* parent)
    : QStackedWidget(parent)
    , _state(state)
    , _placeholder(new QWidget)
    , _page(new QWidget)
    , _name(new ElidedLabel) {
    setObjectName(QStringLiteral("previewPane"));
    const QColor grey(0x9E, 0x9E, 0x9E);

    _placeholder->setObjectName(QStringLiteral("previewPlaceholder"));
    auto* bigIcon = new QLabel;
    bigIcon->setPixmap(makeIcon(Icon::Preview, grey).pixmap(64, 64));
    bigIcon->setAlignment(Qt::AlignCenter);
    auto* hint = new QLabel(QStringLiteral("选择左侧文件以预览"));
    hint->setObjectName(QStringLiteral("previewHint"));
    hint->setAlignment(Qt::AlignCenter);
    QPalette greyText = hint->palette();
    greyText.setColor(QPalette::WindowText, grey);
    hint->setPalette(greyText);
    auto* placeholderLayout = new QVBoxLayout(_placeholder);
    placeholderLayout->addStretch();
    placeholderLayout->addWidget(bigIcon);
    placeholderLayout->addSpacing(12);
    placeholderLayout->addWidget(hint);
    placeholderLayout->addStretch();

    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("previewHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    const ColorScheme scheme = ColorScheme::forPalette(palette());
    header->setStyleSheet(QStringLiteral("#previewHeader { background: %1; border-bottom: 1px solid %2; }")
                              .arg(scheme.paneHeader.name(), scheme.divider.name()));
    auto* headerIcon = new QLabel;
    headerIcon->setPixmap(makeIcon(Icon::Preview, ColorScheme::forPalette(palette()).primary).pixmap(20, 20));
    _name->setObjectName(QStringLiteral("previewName"));
    QFont bold = _name->font();
    bold.setBold(true);
    _name->setFont(bold);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 8, 12, 8);
    headerLayout->addWidget(headerIcon);
    headerLayout->addWidget(_name, 1);
    auto* pageLayout = new QVBoxLayout(_page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    pageLayout->addWidget(header);

    addWidget(_placeholder);
    addWidget(_page);
    sync();
}

void PreviewPane::dropViewer() {
    // Viewer first: a document closing under a live viewer tells it so, and a viewer half torn down
    // (as it is while it deletes its children) cannot take that call.
    delete _viewer;
    delete _document;
}

void PreviewPane::sync() {
    const QueuedFilePtr& selected = _state.selectedFile();
    if (!selected) {
        dropViewer();
        _key.clear();
        setCurrentWidget(_placeholder);
        return;
    }
    _name->setText(selected->displayName());
    if (!_viewer || _key != selected->path()) {
        dropViewer();
        _key = selected->path();
        auto* viewer = new QPdfView;
        viewer->setObjectName(QStringLiteral("pdfViewer"));
        viewer->setAcceptDrops(false);
        // A file the document cannot open shows as an empty view.
        _document = new QPdfDocument(this);
        _document->load(_key);
        viewer->setDocument(_document);
        _viewer = viewer;
        static_cast<QVBoxLayout*>(_page->layout())->addWidget(viewer, 1);
    }
    setCurrentWidget(_page);
}

} // namespace tessavo

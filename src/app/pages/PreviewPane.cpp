/*
 * Switches between a hint and a page made of a header bar and a PDF viewer, following the file
 * list's selection. The constructor builds both once and connects the header's buttons; sync then
 * creates, keeps or deletes the viewer. The viewer reports back through changed(), and
 * _syncNavigation recomputes the whole header from it, so the buttons hold no page or zoom state
 * of their own. Everything that touches _viewer must allow for null, as there is none without a
 * selection.
 */
#include "pages/PreviewPane.h"

#include "home/HomePageState.h"
#include "log/VisibleText.h"
#include "pages/PdfPageView.h"
#include "ui/ColorScheme.h"
#include "ui/ElidedLabel.h"
#include "ui/IconButton.h"
#include "ui/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessavo {

PreviewPane::PreviewPane(HomePageState& state, QWidget* parent)
    : QStackedWidget(parent)
    , _state(state)
    , _placeholder(new QWidget)
    , _page(new QWidget)
    , _name(new ElidedLabel)
    , _previous(new IconButton(Icon::PreviousPage, QStringLiteral("上一页")))
    , _pageLabel(new QLabel)
    , _next(new IconButton(Icon::NextPage, QStringLiteral("下一页")))
    , _zoomOut(new IconButton(Icon::ZoomOut, QStringLiteral("缩小")))
    , _zoom(new QToolButton)
    , _zoomIn(new IconButton(Icon::ZoomIn, QStringLiteral("放大"))) {
    setObjectName(QStringLiteral("previewPane"));
    const QColor grey(0x9E, 0x9E, 0x9E);

    _placeholder->setObjectName(QStringLiteral("previewPlaceholder"));
    auto* bigIcon = new QLabel;
    bigIcon->setPixmap(makeIcon(Icon::Preview, grey).pixmap(64, 64));
    bigIcon->setAlignment(Qt::AlignCenter);
    auto* hint = new QLabel(QStringLiteral("选择左侧文件以预览"));
    hint->setObjectName(QStringLiteral("previewHint"));
    hint->setAlignment(Qt::AlignCenter);
    // A changed copy of the label's own palette, so only the text colour differs.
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
    _pageLabel->setObjectName(QStringLiteral("previewPageLabel"));
    _zoom->setObjectName(QStringLiteral("previewZoom"));
    _zoom->setAutoRaise(true);
    _zoom->setToolTip(QStringLiteral("适合宽度"));
    _zoom->setCursor(Qt::PointingHandCursor);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 4, 8, 4);
    headerLayout->setSpacing(4);
    headerLayout->addWidget(headerIcon);
    headerLayout->addSpacing(4);
    // The name takes all spare width, which keeps the navigation buttons at the right edge.
    headerLayout->addWidget(_name, 1);
    headerLayout->addWidget(_previous);
    headerLayout->addWidget(_pageLabel);
    headerLayout->addWidget(_next);
    headerLayout->addSpacing(8);
    headerLayout->addWidget(_zoomOut);
    headerLayout->addWidget(_zoom);
    headerLayout->addWidget(_zoomIn);
    auto* pageLayout = new QVBoxLayout(_page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    pageLayout->addWidget(header);

    // The buttons outlive the viewers, so each handler looks up the current _viewer when clicked
    // instead of being tied to one. goToPage ignores a page out of range, so no bounds are checked
    // here.
    connect(_previous, &QToolButton::clicked, this, [this] {
        if (_viewer)
            _viewer->goToPage(_viewer->currentPage() - 1);
    });
    connect(_next, &QToolButton::clicked, this, [this] {
        if (_viewer)
            _viewer->goToPage(_viewer->currentPage() + 1);
    });
    connect(_zoomOut, &QToolButton::clicked, this, [this] {
        if (_viewer)
            _viewer->zoomOut();
    });
    connect(_zoomIn, &QToolButton::clicked, this, [this] {
        if (_viewer)
            _viewer->zoomIn();
    });
    connect(_zoom, &QToolButton::clicked, this, [this] {
        if (_viewer)
            _viewer->fitWidth();
    });

    // The stack takes ownership of both widgets, which were created without a parent.
    addWidget(_placeholder);
    addWidget(_page);
    connect(&_state.fileList(), &FileListModel::selectionChanged, this, &PreviewPane::sync);
    // The signal tells only of later changes; this picks up a selection that already exists.
    sync();
}

// Can be called at any time: with the same path selected it only refreshes the name and the
// navigation.
void PreviewPane::sync() {
    const QueuedFilePtr& selected = _state.selectedFile();
    if (!selected) {
        // The QPointer turns null when the viewer is destroyed, so there is nothing to reset, and
        // deleting while it is already null does nothing.
        delete _viewer;
        _key.clear();
        setCurrentWidget(_placeholder);
        return;
    }
    _name->setText(visibleText(selected->displayName()));
    // The path decides, not the list entry: another entry with the same path keeps the viewer.
    if (!_viewer || _key != selected->path()) {
        delete _viewer;
        _key = selected->path();
        // The workers open the file: selecting one never waits for it, whatever it holds.
        _viewer = new PdfPageView(_state.pdfWorkers(), _key);
        // Without drops of its own, Qt offers a dropped file to the nearest ancestor that accepts
        // drops.
        _viewer->setAcceptDrops(false);
        // Connecting after construction misses nothing, since the reply about the page sizes comes
        // through the event loop.
        connect(_viewer, &PdfPageView::changed, this, &PreviewPane::_syncNavigation);
        // The cast relies on the constructor having given _page a QVBoxLayout; the stretch factor
        // leaves the header at its own height and gives the viewer the rest.
        static_cast<QVBoxLayout*>(_page->layout())->addWidget(_viewer, 1);
    }
    // A fresh viewer has no pages yet, so this clears the page label and disables the buttons
    // until its first changed().
    _syncNavigation();
    setCurrentWidget(_page);
}

// Every use of _viewer stands behind a count above 0, which implies that a viewer exists;
// reordering these conditions would dereference null. Pages count from 0 inside and from 1 in the
// label: page 4 of 5 reads 第 5 / 5 页, and since 4 + 1 < 5 is false the next button is disabled.
void PreviewPane::_syncNavigation() {
    const int count = _viewer ? _viewer->pageCount() : 0;
    const int page = count > 0 ? _viewer->currentPage() : 0;
    _pageLabel->setText(count > 0 ? QStringLiteral("第 %1 / %2 页").arg(page + 1).arg(count) : QString());
    _previous->setEnabled(count > 0 && page > 0);
    _next->setEnabled(count > 0 && page + 1 < count);
    _zoomOut->setEnabled(count > 0 && _viewer->canZoomOut());
    _zoomIn->setEnabled(count > 0 && _viewer->canZoomIn());
    _zoom->setEnabled(count > 0);
    // While the file opens or cannot be shown, the button reads as if fitting. A fixed zoom is
    // rounded for display only: 149.6 shows as 150%.
    _zoom->setText(count == 0 || _viewer->fitsWidth()
                       ? QStringLiteral("适合宽度")
                       : QStringLiteral("%1%").arg(qRound(_viewer->zoomPercent())));
}

} // namespace tessavo

/*
 * Asks the worker pool for a PDF's page sizes, stacks the pages in one scrollable column and asks
 * for a picture of each page near the viewport. Replies come back through _whenDone: sizes go to
 * _onSizes and on to _layOut, pictures to _onRendered, which stores them for paintEvent. All
 * geometry rests on _pageTops and _layoutScale, which _layOut sets together and _pageRect combines
 * with the scroll bar values. Zooming and resizing lay out at once and leave new renders to the
 * _settle timer, while scrolling asks for them directly.
 */
#include "pages/PdfPageView.h"

#include "errors/ErrorWords.h"
#include "protocol/AppError.h"
#include "protocol/PdfError.h"
#include "workers/PdfWorkerPool.h"

#include <QFutureWatcher>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace tessavo {

namespace {

constexpr double margin = 12;  // around the pages, in logical pixels
constexpr double spacing = 12; // between pages
// Renders kept besides those in sight: scrolling back a little shows pages at once.
constexpr int keptRenders = 8;
const QColor background(0xE8, 0xEA, 0xED);
const QColor pageBorder(0xC8, 0xCC, 0xD0);

} // namespace

PdfPageView::PdfPageView(PdfWorkerPool& pool, const QString& path, QWidget* parent)
    : QAbstractScrollArea(parent)
    , _pool(pool)
    , _path(path) {
    setObjectName(QStringLiteral("pdfViewer"));
    setFrameShape(QFrame::NoFrame);
    // Always there, so that fitting the width never makes it come and go.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setSingleStep(40);
    // Starting a running timer begins its 100 ms again, so it fires only after a pause that long.
    _settle.setSingleShot(true);
    _settle.setInterval(100);
    connect(&_settle, &QTimer::timeout, this, &PdfPageView::_requestVisible);

    // Until this reply arrives _pageSizes is empty, and layout, zoom steps and render requests
    // return early.
    _opening = _pool.submit(PdfWorkerRequest::pageSizes(path), PdfWorkerPool::Priority::Interactive);
    _whenDone(
        _opening, [this](const PdfWorkerReply& reply) { _onSizes(reply.pageSizes); },
        [this](const std::exception_ptr& error) { _fail(error); });
}

PdfPageView::~PdfPageView() {
    _opening.cancel();
    for (Render& render : _rendering)
        render.reply.cancel();
}

// The signal is connected before the future is set, so a finish cannot slip by. The watcher
// reports through the event loop, even for a future that is already finished, so callers can do
// their bookkeeping after this call.
void PdfPageView::_whenDone(const QFuture<PdfWorkerReply>& future,
                            std::function<void(const PdfWorkerReply&)> onReply,
                            std::function<void(const std::exception_ptr&)> onError) {
    // The watcher is the view's: it goes with the view, and the call with it.
    auto* watcher = new QFutureWatcher<PdfWorkerReply>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, onReply, onError] {
        // Deferred, because this runs inside the watcher's own signal.
        watcher->deleteLater();
        QFuture<PdfWorkerReply> finished = watcher->future();
        try {
            // A failed request counts as cancelled too; only waiting tells the two apart, by throwing.
            finished.waitForFinished();
        } catch (...) {
            onError(std::current_exception());
            return;
        }
        if (!finished.isCanceled())
            onReply(finished.result());
    });
    watcher->setFuture(future);
}

// The sizes must be stored and laid out before renders are requested: _requestVisible goes through
// _pageRect, which indexes _pageTops.
void PdfPageView::_onSizes(const QList<QSizeF>& sizes) {
    if (sizes.isEmpty()) {
        _fail(std::make_exception_ptr(
            PdfError(PdfCause::NoPages, QStringLiteral("the document has no pages"), _path)));
        return;
    }
    _pageSizes = sizes;
    _layOut();
    viewport()->update();
    _requestVisible();
    emit changed();
}

// Reached only when opening fails or yields no pages; one page's failure goes to _pageErrors and
// leaves the other pages shown.
void PdfPageView::_fail(const std::exception_ptr& error) {
    // Qualified, because the member errorText() hides the free function here.
    _error = tessavo::errorText(error);
    _errorWords = errorCauseWords(error);
    if (_errorWords.isEmpty())
        _errorWords = QStringLiteral("无法打开此 PDF 文件");
    viewport()->update();
    emit changed();
}

// The widest page sets the fit for all: in an 824-pixel viewport with a widest page of 600 points
// it is (824 - 24) / 600, about 1.33. The floor of 0.01 keeps the scale positive when the viewport
// is narrower than its margins.
double PdfPageView::_scale() const {
    double widest = 0;
    for (const QSizeF& size : _pageSizes)
        widest = std::max(widest, size.width());
    if (widest <= 0)
        return _zoom.scale(ViewZoom::pixelsPerPointAt100);
    return _zoom.scale(std::max(0.01, (viewport()->width() - 2 * margin) / widest));
}

double PdfPageView::zoomPercent() const {
    return ViewZoom::percent(_scale());
}

bool PdfPageView::canZoomIn() const {
    return pageCount() > 0 && ViewZoom::canZoomIn(_scale());
}

bool PdfPageView::canZoomOut() const {
    return pageCount() > 0 && ViewZoom::canZoomOut(_scale());
}

// Steps from the scale in effect, so the first zoom after fitting the width starts at the fitted
// size.
void PdfPageView::zoomIn() {
    _setScale(ViewZoom::zoomedIn(_scale()));
}

void PdfPageView::zoomOut() {
    _setScale(ViewZoom::zoomedOut(_scale()));
}

void PdfPageView::fitWidth() {
    if (_zoom.fits())
        return;
    _zoom.fit();
    _layOutKeepingPlace();
    _settle.start();
    emit changed();
}

void PdfPageView::_setScale(double scale) {
    if (pageCount() == 0)
        return;
    _zoom.fix(scale);
    _layOutKeepingPlace();
    _settle.start();
    emit changed();
}

// Measures how far into the top page's slot (its height plus the gap) the view is, and restores
// that fraction after the layout. The lambdas read the members when called, so they give old
// geometry before _layOut and new geometry after it. An 800-point first page at scale 1 has a slot
// of 812; scrolled to 406, that is 0.5, and at scale 2 the slot of 1612 puts the bar at 806.
void PdfPageView::_layOutKeepingPlace() {
    if (_pageSizes.isEmpty())
        return;
    const int page = currentPage();
    // Changing the scroll bars below can call scrollContentsBy, which clears _jumpedTo, so it is
    // saved here and put back last.
    const int jumpedTo = _jumpedTo;
    const auto pageTop = [this](int p) { return _pageTops.at(p) - margin; };
    const auto pageHeight = [this](int p) { return _pageSizes.at(p).height() * _layoutScale + spacing; };
    const double into = (verticalScrollBar()->value() - pageTop(page)) / pageHeight(page);
    _layOut();
    verticalScrollBar()->setValue(int(std::lround(pageTop(page) + into * pageHeight(page))));
    _jumpedTo = jumpedTo;
}

// Two pages 100 pixels high get tops 12 and 124 and leave y at 236; taking off the last gap and
// adding the bottom margin gives a content height of 236.
void PdfPageView::_layOut() {
    const double scale = _scale();
    _layoutScale = scale;
    _pageTops.clear();
    double y = margin;
    double widest = 0;
    for (const QSizeF& size : std::as_const(_pageSizes)) {
        _pageTops.append(y);
        y += size.height() * scale + spacing;
        widest = std::max(widest, size.width() * scale);
    }
    const int height = int(std::ceil(y - spacing + margin));
    const int width = int(std::ceil(widest + 2 * margin));
    // A smaller range can move the value and so call scrollContentsBy at once, which needs
    // _pageTops and _layoutScale already complete.
    verticalScrollBar()->setRange(0, std::max(0, height - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    viewport()->update();
}

// The horizontal maximum plus the viewport width is the content width, or the viewport width if
// that is larger, so narrow pages are centred: a 600-pixel page in an 800-pixel viewport starts at
// 100.
QRectF PdfPageView::_pageRect(int page) const {
    const QSizeF size = _pageSizes.at(page) * _layoutScale;
    const double contentWidth = horizontalScrollBar()->maximum() + viewport()->width();
    const double left = (contentWidth - size.width()) / 2 - horizontalScrollBar()->value();
    return QRectF(left, _pageTops.at(page) - verticalScrollBar()->value(), size.width(), size.height());
}

// A remembered jump wins over the scroll position, so stepping on by one page still advances when
// the bar is already at its end.
int PdfPageView::currentPage() const {
    if (_jumpedTo >= 0)
        return _jumpedTo;
    // The extra pixel makes up for goToPage cutting off fractions: a top of 124.6 scrolls to 112,
    // and 112 + 13 = 125 still reaches it.
    const double top = verticalScrollBar()->value() + margin + 1;
    int page = 0;
    while (page + 1 < _pageTops.size() && _pageTops.at(page + 1) <= top)
        ++page;
    return page;
}

// Out-of-range pages are ignored, so callers may pass the current page plus or minus one
// unchecked. _jumpedTo is set after the scroll, which would clear it.
void PdfPageView::goToPage(int page) {
    if (page < 0 || page >= pageCount())
        return;
    verticalScrollBar()->setValue(int(_pageTops.at(page) - margin));
    // A page near the end may not reach the top: it is still the one gone to.
    _jumpedTo = page;
    // Needed even after setValue: an unchanged scroll value triggers no scrollContentsBy.
    _emitIfPageChanged();
}

int PdfPageView::shownPixelWidth(int page) const {
    return _shown.value(page).width();
}

void PdfPageView::_emitIfPageChanged() {
    const int page = currentPage();
    if (page != _lastCurrentPage) {
        _lastCurrentPage = page;
        emit changed();
    }
}

void PdfPageView::_requestVisible() {
    if (_pageSizes.isEmpty())
        return;
    int first = 0;
    while (first + 1 < pageCount() && _pageRect(first).bottom() < 0)
        ++first;
    int last = first;
    while (last + 1 < pageCount() && _pageRect(last + 1).top() < viewport()->height())
        ++last;
    // One page on either side, so that the next one is there when it scrolls in.
    first = std::max(0, first - 1);
    last = std::min(pageCount() - 1, last + 1);
    const double ratio = viewport()->devicePixelRatioF();
    for (int page = first; page <= last; ++page) {
        // Device pixels: a page 600 logical pixels wide at ratio 2 is requested at 1200. The
        // minimum of 1 also keeps a missing picture, whose width is 0, from matching.
        const int width = std::max(1, int(std::lround(_pageRect(page).width() * ratio)));
        // Entries in _pageErrors are never removed, so a page that failed is not requested again
        // by this view.
        if (_pageErrors.contains(page) || _shown.value(page).width() == width)
            continue;
        // At most one render per page is tracked: one of the right width is left to finish, one of
        // another width is cancelled and its entry replaced below.
        const auto running = _rendering.find(page);
        if (running != _rendering.end()) {
            if (running->pixelWidth == width)
                continue;
            running->reply.cancel();
        }
        Render render{_pool.submit(PdfWorkerRequest::renderToWidth(_path, page, width),
                                   PdfWorkerPool::Priority::Interactive),
                      width};
        _whenDone(
            render.reply,
            [this, page, width](const PdfWorkerReply& reply) { _onRendered(page, width, reply.pixels); },
            [this, page, width](const std::exception_ptr& error) {
                // The entry may already belong to a newer request of another width, which must
                // stay tracked.
                if (_rendering.value(page).pixelWidth == width)
                    _rendering.remove(page);
                _pageErrors.insert(page, tessavo::errorText(error));
                viewport()->update();
            });
        _rendering.insert(page, render);
    }
}

void PdfPageView::_onRendered(int page, int pixelWidth, const QImage& pixels) {
    const bool latest = _rendering.value(page).pixelWidth == pixelWidth;
    if (latest)
        _rendering.remove(page);
    // An older render still beats none.
    if (!latest && _shown.contains(page))
        return;
    _shown.insert(page, pixels);
    // The order is that of arrival, not of viewing: with pictures of pages 0 to 7 kept, the
    // arrival of page 8 drops page 0. _shown and _recentlyShown must keep holding the same pages.
    _recentlyShown.removeAll(page);
    _recentlyShown.append(page);
    while (_recentlyShown.size() > keptRenders) {
        const int oldest = _recentlyShown.takeFirst();
        _shown.remove(oldest);
    }
    viewport()->update(_pageRect(page).toAlignedRect());
    emit pageShown(page);
}

void PdfPageView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), background);
    if (!_error.isEmpty() || _pageSizes.isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        const QString text = _error.isEmpty() ? QStringLiteral("正在打开…")
                                              : QStringLiteral("无法预览此文件：") + _errorWords +
                                                    QStringLiteral("\n\n") + _error;
        painter.drawText(viewport()->rect().adjusted(24, 24, -24, -24),
                         Qt::AlignCenter | Qt::TextWrapAnywhere, text);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int page = 0; page < pageCount(); ++page) {
        const QRectF rect = _pageRect(page);
        // Tops grow with the page number, so nothing further down can need painting.
        if (rect.top() > event->rect().bottom())
            break;
        if (!rect.intersects(event->rect()))
            continue;
        painter.fillRect(rect, Qt::white);
        // An existing picture goes before an error, so a page whose later render fails keeps its
        // old one.
        const auto shown = _shown.constFind(page);
        if (shown != _shown.cend())
            painter.drawImage(rect, *shown);
        else if (_pageErrors.contains(page))
            painter.drawText(rect.adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWrapAnywhere,
                             _pageErrors.value(page));
        painter.setPen(pageBorder);
        // Half a pixel outwards, so that the one-pixel pen runs around the page instead of over
        // its edge.
        painter.drawRect(rect.adjusted(-0.5, -0.5, 0.5, 0.5));
        // The next page may write its error text with this pen.
        painter.setPen(palette().color(QPalette::WindowText));
    }
}

void PdfPageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (_pageSizes.isEmpty())
        return;
    _layOutKeepingPlace();
    // Shown scaled at once; rendered anew when the size has settled.
    _settle.start();
}

// The distances are ignored because everything is repainted from the scroll bar values. Scrolls
// made by code arrive here too, so whoever wants to keep _jumpedTo sets it afterwards.
void PdfPageView::scrollContentsBy(int, int) {
    _jumpedTo = -1;
    viewport()->update();
    _requestVisible();
    _emitIfPageChanged();
}

} // namespace tessavo

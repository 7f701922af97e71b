#include "pages/SheetPreviewView.h"

#include "geometry/A4.h"
#include "errors/ErrorWords.h"
#include "home/PreparedRun.h"
#include "workers/PdfWorkerPool.h"
#include "protocol/PdfWorkerRequest.h"

#include <QAbstractItemModel>
#include <QFutureWatcher>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace tessavo {

namespace {

constexpr double margin = 16;        // around the sheets, in logical pixels
constexpr double captionHeight = 26; // the caption's line above each sheet
constexpr double spacing = 20;       // between sheets
// Renders at fit width are a few megabytes each: a long run keeps only those near the view.
constexpr int keptRenders = 12;

} // namespace

SheetPreviewView::SheetPreviewView(PdfWorkerPool& pool, QAbstractItemModel& sheets, QWidget* parent)
    : QAbstractScrollArea(parent)
    , _pool(pool)
    , _sheets(sheets) {
    setObjectName(QStringLiteral("sheetPreviewView"));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setSingleStep(40);
    viewport()->setBackgroundRole(QPalette::Mid);
    viewport()->setAutoFillBackground(true);
    _settle.setSingleShot(true);
    _settle.setInterval(60);
    connect(&_settle, &QTimer::timeout, this, &SheetPreviewView::_requestVisible);
    connect(&_sheets, &QAbstractItemModel::modelReset, this, &SheetPreviewView::_reset);
    connect(&_sheets, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { _rowsInserted(first, last); });
    _reset();
}

SheetPreviewView::~SheetPreviewView() {
    for (Render& render : _rendering)
        render.reply.cancel();
}

void SheetPreviewView::_reset() {
    ++_generation;
    for (Render& render : _rendering)
        render.reply.cancel();
    _rendering.clear();
    _shown.clear();
    _recentlyShown.clear();
    _errors.clear();
    _captions.clear();
    _paths.clear();
    _pages.clear();
    if (_sheets.rowCount() > 0)
        _rowsInserted(0, _sheets.rowCount() - 1);
    else
        _layOut();
    emit changed();
}

void SheetPreviewView::_rowsInserted(int first, int last) {
    // The model only ever grows at its end: rows of a batch come in together, after the rows before.
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = _sheets.index(row, 0);
        _captions.insert(row, index.data(Qt::DisplayRole).toString());
        _paths.insert(row, index.data(PreparedRun::PathRole).toString());
        _pages.insert(row, index.data(PreparedRun::PageRole).toInt());
    }
    _layOut();
    _settle.start();
    emit changed();
}

double SheetPreviewView::_scale() const {
    const double across = (viewport()->width() - 2 * margin) / a4::width;
    const double down = (viewport()->height() - 2 * margin - captionHeight) / a4::height;
    return _zoom.scale(std::max(0.01, std::min(across, down)));
}

double SheetPreviewView::zoomPercent() const {
    return ViewZoom::percent(_scale());
}

bool SheetPreviewView::canZoomIn() const {
    return ViewZoom::canZoomIn(_scale());
}

bool SheetPreviewView::canZoomOut() const {
    return ViewZoom::canZoomOut(_scale());
}

void SheetPreviewView::zoomIn() {
    _setScale(ViewZoom::zoomedIn(_scale()));
}

void SheetPreviewView::zoomOut() {
    _setScale(ViewZoom::zoomedOut(_scale()));
}

void SheetPreviewView::fitPage() {
    if (_zoom.fits())
        return;
    const int sheet = currentSheet();
    _zoom.fit();
    _layOut();
    goToSheet(sheet);
    _settle.start();
    emit changed();
}

void SheetPreviewView::_setScale(double scale) {
    const int sheet = currentSheet();
    _zoom.fix(scale);
    _layOut();
    goToSheet(sheet);
    _settle.start();
    emit changed();
}

double SheetPreviewView::_rowHeight() const {
    return captionHeight + a4::height * _scale() + spacing;
}

int SheetPreviewView::_columns() const {
    const double sheet = a4::width * _scale();
    return std::max(1, int((viewport()->width() - 2 * margin + spacing) / (sheet + spacing)));
}

double SheetPreviewView::_sheetTop(int sheet) const {
    return margin + (sheet / _columns()) * _rowHeight() + captionHeight;
}

void SheetPreviewView::_layOut() {
    const qsizetype rows = (_captions.size() + _columns() - 1) / _columns();
    const double height = rows == 0 ? 0 : margin + rows * _rowHeight() - spacing + margin;
    const double width = _columns() * (a4::width * _scale() + spacing) - spacing + 2 * margin;
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(height)) - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(width)) - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    viewport()->update();
}

QRectF SheetPreviewView::sheetRect(int sheet) const {
    const double width = a4::width * _scale();
    const int columns = _columns();
    const double contentWidth = horizontalScrollBar()->maximum() + viewport()->width();
    const double rowWidth = columns * (width + spacing) - spacing;
    const double left = (contentWidth - rowWidth) / 2 + (sheet % columns) * (width + spacing) -
                        horizontalScrollBar()->value();
    return QRectF(left, _sheetTop(sheet) - verticalScrollBar()->value(), width, a4::height * _scale());
}

int SheetPreviewView::currentSheet() const {
    if (_captions.isEmpty())
        return 0;
    const double row = (verticalScrollBar()->value() + margin / 2) / _rowHeight();
    return std::clamp(int(std::lround(row)) * _columns(), 0, int(_captions.size()) - 1);
}

void SheetPreviewView::goToSheet(int sheet) {
    verticalScrollBar()->setValue(int(std::lround(_sheetTop(sheet) - captionHeight - margin)));
}

int SheetPreviewView::shownPixelWidth(int sheet) const {
    const auto found = _shown.constFind(sheet);
    return found == _shown.cend() ? 0 : found->width();
}

void SheetPreviewView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    const int sheet = currentSheet();
    _layOut();
    goToSheet(sheet);
    _settle.start();
    emit changed();
}

void SheetPreviewView::scrollContentsBy(int, int) {
    viewport()->update();
    _settle.start();
}

void SheetPreviewView::_requestVisible() {
    if (_captions.isEmpty())
        return;
    const QRectF visible = viewport()->rect();
    const int width = int(std::ceil(a4::width * _scale() * devicePixelRatioF()));
    QList<int> wanted;
    for (int sheet = 0; sheet < _captions.size(); ++sheet) {
        if (sheetRect(sheet).intersects(visible))
            wanted.append(sheet);
    }
    if (!wanted.isEmpty()) {
        // One on either side, so that a small scroll finds its sheet drawn.
        if (wanted.constFirst() > 0)
            wanted.prepend(wanted.constFirst() - 1);
        if (wanted.constLast() + 1 < _captions.size())
            wanted.append(wanted.constLast() + 1);
    }
    // Renders for sheets scrolled away, or at a width no longer wanted, are of no use now.
    for (auto it = _rendering.begin(); it != _rendering.end();) {
        if (!wanted.contains(it.key()) || it->pixelWidth != width) {
            it->reply.cancel();
            it = _rendering.erase(it);
        } else {
            ++it;
        }
    }
    const int generation = _generation;
    for (const int sheet : std::as_const(wanted)) {
        if (shownPixelWidth(sheet) == width || _rendering.contains(sheet) || _errors.contains(sheet))
            continue;
        Render render{_pool.submit(PdfWorkerRequest::renderToWidth(_paths.at(sheet), _pages.at(sheet), width),
                                   PdfWorkerPool::Priority::Interactive),
                      width};
        auto* watcher = new QFutureWatcher<PdfWorkerReply>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, sheet, width, generation] {
            watcher->deleteLater();
            QFuture<PdfWorkerReply> finished = watcher->future();
            if (generation != _generation)
                return;
            try {
                // A failed request reads as cancelled too; only waiting tells the two apart, by throwing.
                finished.waitForFinished();
            } catch (...) {
                _onFailed(sheet, std::current_exception());
                return;
            }
            if (!finished.isCanceled())
                _onRendered(sheet, width, finished.result().pixels);
        });
        watcher->setFuture(render.reply);
        _rendering.insert(sheet, render);
    }
}

void SheetPreviewView::_onRendered(int sheet, int pixelWidth, const QImage& pixels) {
    const auto running = _rendering.constFind(sheet);
    if (running == _rendering.cend() || running->pixelWidth != pixelWidth)
        return;
    _rendering.erase(running);
    QImage shown = pixels;
    shown.setDevicePixelRatio(devicePixelRatioF());
    _shown.insert(sheet, shown);
    _recentlyShown.removeAll(sheet);
    _recentlyShown.append(sheet);
    while (_recentlyShown.size() > keptRenders)
        _shown.remove(_recentlyShown.takeFirst());
    viewport()->update();
    emit sheetShown(sheet);
}

void SheetPreviewView::_onFailed(int sheet, const std::exception_ptr& error) {
    _rendering.remove(sheet);
    QString words = errorCauseWords(error);
    if (words.isEmpty())
        words = errorWords(error).section(QLatin1Char('\n'), 0, 0);
    _errors.insert(sheet, QStringLiteral("无法显示这张纸: ") + words);
    viewport()->update();
    emit sheetShown(sheet);
}

void SheetPreviewView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QRectF visible = viewport()->rect();
    const QColor text = palette().color(QPalette::WindowText);
    for (int sheet = 0; sheet < _captions.size(); ++sheet) {
        const QRectF rect = sheetRect(sheet);
        const QRectF caption(rect.left(), rect.top() - captionHeight, rect.width(), captionHeight);
        if (!rect.united(caption).intersects(visible))
            continue;
        painter.setPen(text);
        painter.drawText(caption.adjusted(0, 0, 0, -6), Qt::AlignLeft | Qt::AlignBottom, _captions.at(sheet));
        // The paper, then what prints on it; a shadow-like edge so that a blank sheet still shows.
        painter.fillRect(rect, Qt::white);
        painter.setPen(QColor(0, 0, 0, 60));
        painter.drawRect(rect.adjusted(-0.5, -0.5, 0.5, 0.5));
        const auto shown = _shown.constFind(sheet);
        if (shown != _shown.cend()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(rect, *shown);
        } else {
            painter.setPen(QColor(0x75, 0x75, 0x75));
            const QString words = _errors.value(sheet, QStringLiteral("正在渲染…"));
            painter.drawText(rect.adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, words);
        }
    }
}

} // namespace tessavo

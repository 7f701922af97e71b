#pragma once

#include "protocol/PdfWorkerReply.h"
#include "ui/ViewZoom.h"

#include <QAbstractScrollArea>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QTimer>

#include <functional>

namespace tessavo {

class PdfWorkerPool;

// The pages of one PDF file, one under the other, as the PDF workers render them: this process never
// opens the file. The pages fit the view's width until the user zooms. Only the pages in sight (and one
// on either side) are rendered, at the display's pixel ratio, and the last few renders are kept, so
// scrolling back is instant; while a page is rendered anew (after a resize or a zoom) its old picture is
// drawn scaled. A file that cannot be opened shows why instead of its pages.
class PdfPageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // The zoom steps, in percent of the page's size at 96 dpi.
    static constexpr double minZoomPercent = ViewZoom::minPercent;
    static constexpr double maxZoomPercent = ViewZoom::maxPercent;

    // `pool` must outlive the view.
    PdfPageView(PdfWorkerPool& pool, const QString& path, QWidget* parent = nullptr);
    // Requests still waiting for a worker are dropped.
    ~PdfPageView() override;

    const QString& path() const { return _path; }
    // 0 while the file is being opened, and for a file that cannot be.
    int pageCount() const { return int(_pageSizes.size()); }
    // The page at the top of the view, counted from 0.
    int currentPage() const;
    // Why the file cannot be shown ("PdfException: ..."); empty otherwise.
    const QString& errorText() const { return _error; }

    bool fitsWidth() const { return _zoom.fits(); }
    double zoomPercent() const;
    bool canZoomIn() const;
    bool canZoomOut() const;
    void zoomIn();
    void zoomOut();
    void fitWidth();
    // Scrolls the page's top to the top of the view.
    void goToPage(int page);

    // The pixel width of the picture shown for `page`: 0 before its first render has arrived.
    int shownPixelWidth(int page) const;

signals:
    // The page count, the current page, the zoom or the error has changed.
    void changed();
    // A render has arrived and is shown.
    void pageShown(int page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Render {
        QFuture<PdfWorkerReply> reply;
        int pixelWidth = 0;
    };

    // Calls onReply or onError on this thread once `future` is finished; neither when it was cancelled or
    // the view is gone.
    void _whenDone(const QFuture<PdfWorkerReply>& future, std::function<void(const PdfWorkerReply&)> onReply,
                   std::function<void(const std::exception_ptr&)> onError);
    void _onSizes(const QList<QSizeF>& sizes);
    void _fail(const std::exception_ptr& error);
    // Points to logical pixels.
    double _scale() const;
    void _setScale(double scale);
    void _layOut();
    // Lays the pages out anew with the same part of the same page at the top.
    void _layOutKeepingPlace();
    QRectF _pageRect(int page) const; // in viewport coordinates
    void _requestVisible();
    void _onRendered(int page, int pixelWidth, const QImage& pixels);
    void _emitIfPageChanged();

    PdfWorkerPool& _pool;
    QString _path;
    QList<QSizeF> _pageSizes;
    QList<double> _pageTops; // in logical pixels from the top of the content, at _layoutScale
    double _layoutScale = 1;
    QString _error;
    QString _errorWords; // the error's cause in the interface's words
    QFuture<PdfWorkerReply> _opening;
    ViewZoom _zoom; // the pages fit the view's width until the user zooms
    QHash<int, QImage> _shown; // the last render of each page that has one
    QList<int> _recentlyShown; // pages of _shown, the most recent last
    QHash<int, Render> _rendering;
    QHash<int, QString> _pageErrors;
    QTimer _settle;     // renders anew once a resize or a zoom has settled
    int _jumpedTo = -1; // the page gone to, until the user scrolls
    int _lastCurrentPage = -1;
};

} // namespace tessavo

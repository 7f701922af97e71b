#pragma once

#include "protocol/PdfWorkerReply.h"
#include "ui/ViewZoom.h"

#include <QAbstractScrollArea>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QList>
#include <QTimer>

class QAbstractItemModel;

namespace tessavo {

class PdfWorkerPool;

// The sheets of a run in print order, row by row as many across as fit, each under its caption
// ("批次_1 · 第 2 张"), as the PDF workers render them from the batch files (PreparedRun's rows): the
// pieces and cut lines are those that print. Sheets are added as their rows come in. A whole sheet fits
// the view until the user zooms; only the sheets in sight (and one on either side) are rendered, at the
// display's pixel ratio, and the last few renders are kept; while a sheet is rendered anew its old
// picture is drawn scaled.
class SheetPreviewView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // In percent of the sheet's size at 96 dpi.
    static constexpr double minZoomPercent = ViewZoom::minPercent;
    static constexpr double maxZoomPercent = ViewZoom::maxPercent;

    // `pool` and `sheets` must outlive the view.
    SheetPreviewView(PdfWorkerPool& pool, QAbstractItemModel& sheets, QWidget* parent = nullptr);
    // Renders still waiting for a worker are dropped.
    ~SheetPreviewView() override;

    int sheetCount() const { return int(_captions.size()); }
    QString caption(int sheet) const { return _captions.value(sheet); }
    // The sheet whose top is nearest the view's top, from 0.
    int currentSheet() const;
    // Where the sheet is drawn, in the viewport's coordinates.
    QRectF sheetRect(int sheet) const;
    // The pixel width of the render shown for `sheet`: 0 before one has arrived.
    int shownPixelWidth(int sheet) const;
    // Why a sheet could not be rendered, in the interface's words; empty otherwise.
    QString sheetError(int sheet) const { return _errors.value(sheet); }

    bool fitsPage() const { return _zoom.fits(); }
    double zoomPercent() const;
    bool canZoomIn() const;
    bool canZoomOut() const;
    void zoomIn();
    void zoomOut();
    void fitPage();
    void goToSheet(int sheet);

signals:
    // Sheets came or went, or the zoom changed.
    void changed();
    // A render has arrived and is shown (or its error).
    void sheetShown(int sheet);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Render {
        QFuture<PdfWorkerReply> reply;
        int pixelWidth = 0;
    };

    void _reset();
    void _rowsInserted(int first, int last);
    double _scale() const;
    void _setScale(double scale);
    void _layOut();
    double _sheetTop(int sheet) const; // in logical pixels from the content's top
    double _rowHeight() const;
    int _columns() const;
    void _requestVisible();
    void _onRendered(int sheet, int pixelWidth, const QImage& pixels);
    void _onFailed(int sheet, const std::exception_ptr& error);

    PdfWorkerPool& _pool;
    QAbstractItemModel& _sheets;
    QStringList _captions;
    QList<QString> _paths;
    QList<int> _pages;
    ViewZoom _zoom; // the whole sheet fits the view until the user zooms
    QHash<int, QImage> _shown;
    QList<int> _recentlyShown; // sheets of _shown, the most recent last
    QHash<int, Render> _rendering;
    QHash<int, QString> _errors;
    QTimer _settle;      // renders anew once a resize, a scroll or a zoom has settled
    int _generation = 0; // a reset of the model makes the renders on their way stale
};

} // namespace tessavo

#pragma once

#include "pages/PdfPageView.h"

#include <QPointer>
#include <QStackedWidget>

class QLabel;
class QToolButton;

namespace tessavo {

class ElidedLabel;
class HomePageState;
class IconButton;

// The right pane: a hint while nothing is selected, else the selected file's name and page navigation
// above its pages. The viewer belongs to one path: it is kept (with its scroll position and zoom) while
// that path stays selected and replaced by a fresh one when another is selected.
class PreviewPane : public QStackedWidget {
    Q_OBJECT
public:
    explicit PreviewPane(HomePageState& state, QWidget* parent = nullptr);

    // Follows the list's selection.
    void sync();

    QWidget* placeholder() const { return _placeholder; }
    ElidedLabel* header() const { return _name; }
    // The viewer for the selected file, or null.
    PdfPageView* viewer() const { return _viewer; }
    QString viewerKey() const { return _key; }

    // "第 N / M 页", empty while the file opens and for one that cannot be.
    QLabel* pageLabel() const { return _pageLabel; }
    IconButton* previousButton() const { return _previous; }
    IconButton* nextButton() const { return _next; }
    IconButton* zoomOutButton() const { return _zoomOut; }
    IconButton* zoomInButton() const { return _zoomIn; }
    // "适合宽度" while the pages fit the width, else the zoom ("150%"); a click fits the width again.
    QToolButton* zoomButton() const { return _zoom; }

private:
    void _syncNavigation();

    HomePageState& _state;
    QWidget* _placeholder;
    QWidget* _page;
    ElidedLabel* _name;
    IconButton* _previous;
    QLabel* _pageLabel;
    IconButton* _next;
    IconButton* _zoomOut;
    QToolButton* _zoom;
    IconButton* _zoomIn;
    QPointer<PdfPageView> _viewer;
    QString _key;
};

} // namespace tessavo

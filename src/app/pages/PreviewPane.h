#pragma once

#include <QPdfDocument>
#include <QPdfView>
#include <QPointer>
#include <QStackedWidget>

namespace tessavo {

class ElidedLabel;
class HomePageState;

// The right pane: a hint while nothing is selected, else the selected file's name above a PDF viewer.
// The viewer belongs to one path: it is kept (with its scroll position and zoom) while that path stays
// selected and replaced by a fresh one when another is selected.
class PreviewPane : public QStackedWidget {
    Q_OBJECT
public:
    explicit PreviewPane(HomePageState& state, QWidget* parent = nullptr);

    void sync();

    QWidget* placeholder() const { return _placeholder; }
    ElidedLabel* header() const { return _name; }
    // The viewer for the selected file, or null.
    QPdfView* viewer() const { return _viewer; }
    QString viewerKey() const { return _key; }

private:
    void dropViewer();

    HomePageState& _state;
    QWidget* _placeholder;
    QWidget* _page;
    ElidedLabel* _name;
    QPointer<QPdfView> _viewer;
    QPointer<QPdfDocument> _document;
    QString _key;
};

} // namespace tessavo

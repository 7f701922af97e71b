#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace tessavo {

class AppBar;
class HomePageState;
class IconButton;
class SheetPreviewView;

// "预览排版": the sheets of the run the list would print, shown while they are made (the state's
// PreparedRun), with zoom; "开始打印" prints those very batches and "取消" leaves the list as it was.
// Closing the page, by either button or by deleting it, stops a making still under way.
class SheetPreviewPage : public QWidget {
    Q_OBJECT
public:
    // `state` must outlive the page.
    explicit SheetPreviewPage(HomePageState& state, QWidget* parent = nullptr);
    // Whatever the page still holds is discarded: nothing prints.
    ~SheetPreviewPage() override;

    AppBar* appBar() const { return _appBar; }
    SheetPreviewView* view() const { return _view; }
    // How far the making is, how many sheets and batches, or why it failed.
    QLabel* status() const { return _status; }
    QPushButton* printButton() const { return _print; }
    QPushButton* cancelButton() const { return _cancel; }
    IconButton* zoomOutButton() const { return _zoomOut; }
    IconButton* zoomInButton() const { return _zoomIn; }
    // "适合页面" while a whole sheet fits the view, else the zoom ("150%"); a click fits it again.
    QToolButton* zoomButton() const { return _zoom; }

    // "开始打印": the batches shown go to the print run, and the page asks to be closed.
    void print();
    // "取消": the batches are discarded, and the page asks to be closed.
    void cancel();

signals:
    void closeRequested();

private:
    void _sync();

    HomePageState& _state;
    AppBar* _appBar;
    SheetPreviewView* _view;
    QLabel* _status;
    QPushButton* _print;
    QPushButton* _cancel;
    IconButton* _zoomOut;
    QToolButton* _zoom;
    IconButton* _zoomIn;
};

} // namespace tessavo

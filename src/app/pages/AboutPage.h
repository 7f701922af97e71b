#pragma once

#include "ui/Icons.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>

class QScrollArea;
class TestAboutPage;

namespace tessavo {

class AppBar;
class IconButton;
class LinkLabel;
class UrlLauncher;

// The About screen: the product's logo, name and version, the maker's web page and rights notice, and a
// panel of the product's features, whose "历史记录" row opens the print history. Fixed content; it reads
// and changes nothing of the application.
class AboutPage : public QWidget {
    Q_OBJECT
public:
    // The maker's product page: the address the link shows and opens.
    static QString makerAddress() { return QStringLiteral("https://tessavo.example/"); }
    static QString rightsNotice() { return QStringLiteral("© 2026 Tessavo"); }
    static QString version() { return QStringLiteral("v" TESSAVO_VERSION); }

    // The launcher is not owned and must outlive every launch started from the page. The file
    // management row states `maxFileCount`, the configured maximum.
    AboutPage(UrlLauncher& launcher, qint64 maxFileCount, QWidget* parent = nullptr);
    ~AboutPage() override;

    AppBar* appBar() const { return _appBar; }
    IconButton* backButton() const { return _back; }
    LinkLabel* link() const { return _link; }
    // The two parts of the body, left and right, and the scrolling area of the right one.
    QWidget* introPart() const { return _intro; }
    QWidget* featurePart() const { return _features; }
    QScrollArea* featureScroll() const { return _featureScroll; }
    // The "历史记录" row's link.
    LinkLabel* historyLink() const { return _historyLink; }

signals:
    // The back control was used: whoever showed the page closes it.
    void backRequested();
    // The "历史记录" row was clicked (anywhere on it, or its link used from the keyboard).
    void historyRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class ::TestAboutPage; // awaits _launchUrl to read the error the link drops

    QWidget* _buildIntro();
    QWidget* _buildFeaturePanel();
    QWidget* _buildFeatureItem(Icon icon, const QString& title, const QString& description);

    // Asks the launcher to open the maker's page in the system's browser. Fails with a MessageError
    // "Could not launch " + address when the launcher says it could not, and with the launcher's own
    // error when it fails.
    QCoro::Task<> _launchUrl();
    // The link's action: a launch whose failure is dropped here, so the screen stays as it was.
    void _onLinkClicked();

    UrlLauncher* _launcher;
    qint64 _maxFileCount;
    AppBar* _appBar = nullptr;
    IconButton* _back = nullptr;
    LinkLabel* _link = nullptr;
    QWidget* _intro = nullptr;
    QWidget* _features = nullptr;
    QScrollArea* _featureScroll = nullptr;
    QWidget* _historyItem = nullptr;
    LinkLabel* _historyLink = nullptr;
};

} // namespace tessavo

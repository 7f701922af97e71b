#include "MyApp.h"

#include "AppServices.h"
#include "CloseGuard.h"
#include "config/ConfigService.h"
#include "home/ListSummary.h"
#include "pages/AboutPage.h"
#include "pages/HistoryPage.h"
#include "pages/HomePage.h"
#include "pages/SheetPreviewPage.h"
#include "pages/SummaryPage.h"
#include "ui/ColorScheme.h"
#include "ui/Fonts.h"
#include "ui/PageStack.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMainWindow>
#include <QStyleFactory>
#include <QTranslator>

namespace tessavo {

namespace {

void showSummaryPage(PageStack* pages, std::function<QList<SummaryInvoice>()> source, const QString& origin,
                     const std::shared_ptr<FileChooser>& chooser) {
    auto* summary = new SummaryPage(std::move(source), origin, chooser);
    QObject::connect(summary, &SummaryPage::backRequested, pages, &PageStack::pop);
    pages->push(summary);
}

// The list's summary follows the list while it is shown: files come and go, checks and fields arrive.
void showListSummary(PageStack* pages, HomePage* home, const std::shared_ptr<FileChooser>& chooser) {
    FileListModel* list = &home->state().fileList();
    showSummaryPage(
        pages, [list] { return ListSummary::invoicesOf(*list); }, QStringLiteral("文件列表中的发票"),
        chooser);
    auto* page = static_cast<SummaryPage*>(pages->top());
    QObject::connect(list, &FileListModel::rowsInserted, page, &SummaryPage::refresh);
    QObject::connect(list, &FileListModel::rowsRemoved, page, &SummaryPage::refresh);
    QObject::connect(list, &FileListModel::modelReset, page, &SummaryPage::refresh);
    QObject::connect(list, &FileListModel::dataChanged, page, &SummaryPage::refresh);
    QObject::connect(list, &FileListModel::checksChanged, page, &SummaryPage::refresh);
}

void showHistoryPage(PageStack* pages, HomePage* home, const std::shared_ptr<FileChooser>& chooser) {
    // Put back through the intake, as a drop would: the list checks them like any other file.
    auto* history = new HistoryPage(home->state().history(), chooser,
                                    [home](const QStringList& paths) { home->state().dropPaths(paths); });
    QObject::connect(history, &HistoryPage::backRequested, pages, &PageStack::pop);
    QObject::connect(history, &HistoryPage::summaryRequested, pages,
                     [pages, chooser](const QList<InvoiceRecord>& records) {
                         const QList<SummaryInvoice> invoices = SummaryInvoice::ofHistory(records);
                         showSummaryPage(
                             pages, [invoices] { return invoices; },
                             QStringLiteral("打印历史中选中的 %1 张发票").arg(invoices.size()), chooser);
                     });
    pages->push(history);
}

void showAboutPage(PageStack* pages, UrlLauncher* launcher, qint64 maxFileCount,
                   const std::function<void()>& showHistory) {
    auto* about = new AboutPage(*launcher, maxFileCount);
    QObject::connect(about, &AboutPage::backRequested, pages, &PageStack::pop);
    QObject::connect(about, &AboutPage::historyRequested, pages, showHistory);
    pages->push(about);
}

} // namespace

QPalette MyApp::lightPalette(const QColor& seed) {
    return ColorScheme::fromSeed(seed).palette();
}

void MyApp::installQtTranslations(QApplication& app) {
    // The interface is Chinese whatever the system's language: Qt's own dialogs and buttons too.
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
    else
        delete translator;
}

void MyApp::applyLook(QApplication& app) {
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(style);
    app.setPalette(lightPalette(seedColor()));
    app.setFont(uiFont(app.font()));
}

HomePage* MyApp::start(QApplication& app, QMainWindow& window, const AppServices& services) {
    app.setApplicationDisplayName(title());
    installQtTranslations(app);
    applyLook(app);
    window.setWindowTitle(title());
    auto* home = new HomePage(services.home, services.prefs);
    new CloseGuard(
        &window, [home] { return home->state().isPrinting(); },
        [&window] { return CloseGuard::askUser(&window); });
    UrlLauncher* launcher = services.home.launcher.get();
    window.setCentralWidget(home);
    auto* pages = new PageStack(home);
    const std::function<void()> showHistory = [pages, home, chooser = services.home.chooser] {
        showHistoryPage(pages, home, chooser);
    };
    QObject::connect(home, &HomePage::historyRequested, pages, showHistory);
    QObject::connect(home, &HomePage::sheetPreviewRequested, pages, [pages, home] {
        auto* preview = new SheetPreviewPage(home->state());
        QObject::connect(preview, &SheetPreviewPage::closeRequested, pages, &PageStack::pop);
        pages->push(preview);
    });
    QObject::connect(
        home, &HomePage::summaryRequested, pages,
        [pages, home, chooser = services.home.chooser] { showListSummary(pages, home, chooser); });
    QObject::connect(home, &HomePage::aboutRequested, pages,
                     [pages, launcher, showHistory, &config = services.config] {
                         showAboutPage(pages, launcher, config.maxFileCount, showHistory);
                     });
    return home;
}

} // namespace tessavo

#include "async/BlockingWait.h"
#include "pages/AboutPage.h"
#include "protocol/AppError.h"
#include "support/EventLoopTurn.h"
#include "support/FakeUrlLauncher.h"
#include "ui/AppBar.h"
#include "ui/CenteredBox.h"
#include "ui/IconButton.h"
#include "ui/IconTile.h"
#include "ui/LinkLabel.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFutureWatcher>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace tessavo;
using tessavo::testing::FakeUrlLauncher;
using tessavo::testing::finishDueEvents;

Q_DECLARE_METATYPE(tessavo::Icon)
Q_DECLARE_METATYPE(tessavo::testing::FakeUrlLauncher::Answer)

namespace {

// The widgets named `name` under `root`, top to bottom as they are seen.
QList<QWidget*> shownTopToBottom(QWidget* root, const QString& name) {
    QList<QWidget*> found;
    for (QWidget* w : root->findChildren<QWidget*>(name))
        if (w->isVisible())
            found << w;
    std::sort(found.begin(), found.end(), [root](QWidget* a, QWidget* b) {
        return a->mapTo(root, QPoint(0, 0)).y() < b->mapTo(root, QPoint(0, 0)).y();
    });
    return found;
}

QString textOf(QWidget* parent, const char* name) {
    auto* label = parent->findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<none>");
}

QRect rectIn(QWidget* w, QWidget* root) {
    return QRect(w->mapTo(root, QPoint(0, 0)), w->size());
}

} // namespace

class TestAboutPage : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void appBarHasBackControlThenTitle();
    void introShowsProductItemsCentredInOrder();
    void featureRowsInOrder_data();
    void featureRowsInOrder();
    void launcherIsAskedOncePerClick_data();
    void launcherIsAskedOncePerClick();
    void launchUrlFailsWhenTheLauncherCannotOpen_data();
    void launchUrlFailsWhenTheLauncherCannotOpen();
    void failedLaunchChangesNothing_data();
    void failedLaunchChangesNothing();
    void answerAfterThePageClosedIsHarmless();
    void lowWindowScrollsOnlyTheFeaturePanel();
    void contentIsCentredAndAtMost1000Wide_data();
    void contentIsCentredAndAtMost1000Wide();

private:
    AboutPage* _show(QSize size, FakeUrlLauncher::Answer answer = FakeUrlLauncher::Answer::Opened);

    std::unique_ptr<FakeUrlLauncher> _launcher;
    std::unique_ptr<AboutPage> _page;
};

void TestAboutPage::cleanup() {
    _page.reset();
    _launcher.reset();
}

AboutPage* TestAboutPage::_show(QSize size, FakeUrlLauncher::Answer answer) {
    _launcher = std::make_unique<FakeUrlLauncher>(answer);
    _page = std::make_unique<AboutPage>(*_launcher, 120);
    _page->resize(size);
    _page->show();
    if (!QTest::qWaitForWindowExposed(_page.get()))
        return nullptr;
    // The platform confirms the size asynchronously.
    return QTest::qWaitFor([&] { return _page->size() == size; }) ? _page.get() : nullptr;
}

void TestAboutPage::appBarHasBackControlThenTitle() {
    AboutPage* page = _show({1024, 720});
    QVERIFY(page);
    QCOMPARE(page->appBar()->titleLabel()->text(), QStringLiteral("关于"));
    QVERIFY(page->backButton()->isVisible());
    QVERIFY(page->appBar()->isAncestorOf(page->backButton()));
    QVERIFY(rectIn(page->backButton(), page).right() < rectIn(page->appBar()->titleLabel(), page).left());
    QVERIFY(rectIn(page->backButton(), page).left() < 20);

    QSignalSpy back(page, &AboutPage::backRequested);
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    QCOMPARE(back.size(), 1);
}

void TestAboutPage::introShowsProductItemsCentredInOrder() {
    AboutPage* page = _show({1024, 720});
    QVERIFY(page);
    QWidget* intro = page->introPart();

    auto* logo = intro->findChild<IconTile*>(QStringLiteral("logo"));
    QVERIFY(logo);
    QCOMPARE(logo->icon(), Icon::Print);
    QCOMPARE(logo->width(), logo->height()); // a square
    const QList<QWidget*> items{logo, intro->findChild<QLabel*>(QStringLiteral("productName")),
                                intro->findChild<QLabel*>(QStringLiteral("version")), page->link(),
                                intro->findChild<QLabel*>(QStringLiteral("rights"))};
    const QStringList texts{textOf(intro, "productName"), textOf(intro, "version"), page->link()->text(),
                            textOf(intro, "rights")};
    QCOMPARE(texts,
             (QStringList{QStringLiteral("Tessavo"), QStringLiteral("v1.0.1"),
                          QStringLiteral("https://tessavo.example/"), QStringLiteral("© 2026 Tessavo")}));

    for (int i = 0; i < items.size(); ++i) {
        QVERIFY(items[i]->isVisible());
        const QRect r = rectIn(items[i], intro);
        QVERIFY2(qAbs(r.center().x() - intro->width() / 2) <= 1, qPrintable(QString::number(i)));
        if (i > 0)
            QVERIFY(rectIn(items[i - 1], intro).bottom() < r.top());
    }

    auto* name = qobject_cast<QLabel*>(items[1]);
    auto* version = qobject_cast<QLabel*>(items[2]);
    auto* rights = qobject_cast<QLabel*>(items[4]);
    QVERIFY(name->font().bold());
    QVERIFY(QFontInfo(name->font()).pixelSize() > QFontInfo(version->font()).pixelSize() * 3 / 2);
    QVERIFY(QFontInfo(rights->font()).pixelSize() < QFontInfo(version->font()).pixelSize());
    QVERIFY(page->link()->font().underline());
    QCOMPARE(page->link()->cursor().shape(), Qt::PointingHandCursor);
}

void TestAboutPage::featureRowsInOrder_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<Icon>("icon");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("description");
    QTest::addRow("batch") << 0 << Icon::Batch << QStringLiteral("批量打印")
                           << QStringLiteral("支持一次性处理多个 PDF 发票文件");
    QTest::addRow("sparkles") << 1 << Icon::Sparkles << QStringLiteral("智能识别")
                              << QStringLiteral("自动检测发票尺寸，智能选择打印方式");
    QTest::addRow("compact view") << 2 << Icon::CompactView << QStringLiteral("自动拼版")
                                  << QStringLiteral("小尺寸发票自动合并到 A4 纸张，节省纸张");
    QTest::addRow("drag handle") << 3 << Icon::DragHandle << QStringLiteral("拖拽支持")
                                 << QStringLiteral("支持拖拽文件和文件夹，快速添加文件");
    QTest::addRow("open folder") << 4 << Icon::FolderOpen << QStringLiteral("文件管理")
                                 << QStringLiteral("最多支持 120 个文件，可单独删除"); // the configured maximum
    QTest::addRow("history") << 5 << Icon::History << QStringLiteral("历史记录")
                             << QStringLiteral("自动保存打印历史，便于追踪");
}

void TestAboutPage::featureRowsInOrder() {
    QFETCH(int, index);
    QFETCH(Icon, icon);
    QFETCH(QString, title);
    QFETCH(QString, description);
    AboutPage* page = _show({1024, 1000}); // tall enough to show every row
    QVERIFY(page);
    QWidget* panel = page->featurePart();

    const QList<QWidget*> heading = shownTopToBottom(panel, QStringLiteral("featureHeading"));
    QCOMPARE(heading.size(), 1);
    QCOMPARE(qobject_cast<QLabel*>(heading[0])->text(), QStringLiteral("功能介绍"));
    const QList<QWidget*> rows = shownTopToBottom(panel, QStringLiteral("featureItem"));
    QCOMPARE(rows.size(), 6);
    QVERIFY(rectIn(heading[0], panel).bottom() < rectIn(rows[0], panel).top());

    QWidget* row = rows[index];
    QCOMPARE(textOf(row, "featureTitle"), title);
    QCOMPARE(textOf(row, "featureDescription"), description);
    auto* mark = row->findChild<IconTile*>();
    QVERIFY(mark);
    QCOMPARE(mark->icon(), icon);

    // Icon at the left, aligned with the top of the texts; the title bold above the description.
    auto* titleLabel = row->findChild<QLabel*>(QStringLiteral("featureTitle"));
    auto* descriptionLabel = row->findChild<QLabel*>(QStringLiteral("featureDescription"));
    QVERIFY(rectIn(mark, row).right() < rectIn(titleLabel, row).left());
    QCOMPARE(rectIn(mark, row).top(), rectIn(titleLabel, row).top());
    QVERIFY(titleLabel->font().bold());
    QVERIFY(rectIn(titleLabel, row).bottom() < rectIn(descriptionLabel, row).top());
    QVERIFY(descriptionLabel->wordWrap());
}

void TestAboutPage::launcherIsAskedOncePerClick_data() {
    QTest::addColumn<int>("clicks");
    QTest::addRow("one") << 1;
    QTest::addRow("three") << 3;
}

void TestAboutPage::launcherIsAskedOncePerClick() {
    QFETCH(int, clicks);
    AboutPage* page = _show({1024, 720});
    QVERIFY(page);
    for (int i = 0; i < clicks; ++i) {
        QTest::mouseClick(page->link(), Qt::LeftButton);
        QCOMPARE(_launcher->asked.size(), i + 1);
    }
    QCOMPARE(_launcher->asked, QList<QUrl>(clicks, QUrl(QStringLiteral("https://tessavo.example/"))));
    // The address the link opens is the one it shows.
    QCOMPARE(_launcher->asked.first().toString(), page->link()->text());
}

void TestAboutPage::launchUrlFailsWhenTheLauncherCannotOpen_data() {
    QTest::addColumn<FakeUrlLauncher::Answer>("answer");
    QTest::addColumn<QString>("error"); // empty: no error
    QTest::addRow("opened") << FakeUrlLauncher::Answer::Opened << QString();
    QTest::addRow("no browser for the address")
        << FakeUrlLauncher::Answer::Refused
        << QStringLiteral("Exception: Could not launch https://tessavo.example/");
    QTest::addRow("launcher's future fails")
        << FakeUrlLauncher::Answer::FailFuture << QStringLiteral("Exception: launcher broke");
    QTest::addRow("launcher throws") << FakeUrlLauncher::Answer::Throw
                                     << QStringLiteral("Exception: launcher broke");
}

void TestAboutPage::launchUrlFailsWhenTheLauncherCannotOpen() {
    QFETCH(FakeUrlLauncher::Answer, answer);
    QFETCH(QString, error);
    AboutPage* page = _show({1024, 720}, answer);
    QVERIFY(page);
    QString raised;
    try {
        blockingWait(page->_launchUrl());
    } catch (...) {
        raised = errorText(std::current_exception());
    }
    QCOMPARE(raised, error);
    QCOMPARE(_launcher->asked, QList<QUrl>{QUrl(QStringLiteral("https://tessavo.example/"))});
}

void TestAboutPage::failedLaunchChangesNothing_data() {
    QTest::addColumn<FakeUrlLauncher::Answer>("answer");
    QTest::addRow("no browser for the address") << FakeUrlLauncher::Answer::Refused;
    QTest::addRow("launcher's future fails") << FakeUrlLauncher::Answer::FailFuture;
    QTest::addRow("launcher throws") << FakeUrlLauncher::Answer::Throw;
}

void TestAboutPage::failedLaunchChangesNothing() {
    QFETCH(FakeUrlLauncher::Answer, answer);
    AboutPage* page = _show({1024, 720}, answer);
    QVERIFY(page);
    // Nothing is written to the console or the message log either.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));

    QTest::mouseMove(page->link());
    QVERIFY(finishDueEvents()); // the hover look is drawn before the picture is taken
    const QImage before = page->grab().toImage();
    const QWidgetList windowsBefore = QApplication::topLevelWidgets();

    QTest::mouseClick(page->link(), Qt::LeftButton);
    QTest::mouseClick(page->link(), Qt::LeftButton);
    QVERIFY(finishDueEvents());

    QCOMPARE(_launcher->asked.size(), 2);
    QVERIFY(page->isVisible());
    QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore.size());
    QCOMPARE(page->grab().toImage(), before);
}

void TestAboutPage::answerAfterThePageClosedIsHarmless() {
    AboutPage* page = _show({1024, 720}, FakeUrlLauncher::Answer::Pending);
    QVERIFY(page);
    QTest::mouseClick(page->link(), Qt::LeftButton);
    QTest::mouseClick(page->link(), Qt::LeftButton);
    QCOMPARE(_launcher->pending.size(), 2);

    // Nothing is written to the console or the message log when the launches end.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    // Watched after the page's own waits: the answers reach those first, so once these watchers hear
    // of the answers, the waiting launches have resumed and ended.
    QList<std::shared_ptr<QFutureWatcher<bool>>> watchers;
    std::unique_ptr<QSignalSpy> lastHeard;
    for (const auto& promise : std::as_const(_launcher->pending)) {
        auto watcher = std::make_shared<QFutureWatcher<bool>>();
        lastHeard = std::make_unique<QSignalSpy>(watcher.get(), &QFutureWatcherBase::finished);
        watcher->setFuture(promise->future());
        watchers.append(watcher);
    }

    _page.reset(); // the back control was used while the system was still answering
    _launcher->finish(false);
    QVERIFY(lastHeard->wait(10000));
    QVERIFY(finishDueEvents());
    QCOMPARE(_launcher->asked.size(), 2);
}

void TestAboutPage::lowWindowScrollsOnlyTheFeaturePanel() {
    AboutPage* page = _show({900, 420});
    QVERIFY(page);
    QScrollBar* bar = page->featureScroll()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    QVERIFY(bar->isVisible());
    QVERIFY(page->featureScroll()->isAncestorOf(
        page->featurePart()->findChild<QWidget*>(QStringLiteral("featureHeading"))));

    // Nothing scrolls the left part: no scrolling area holds it.
    for (QWidget* w = page->introPart(); w && w != page; w = w->parentWidget())
        QVERIFY(!qobject_cast<QAbstractScrollArea*>(w));

    const QList<QWidget*> rows = shownTopToBottom(page->featurePart(), QStringLiteral("featureItem"));
    QCOMPARE(rows.size(), 6);
    QWidget* viewport = page->featureScroll()->viewport();
    auto inView = [viewport](QWidget* w) {
        return viewport->rect().contains(QRect(w->mapTo(viewport, QPoint(0, 0)), w->size()));
    };
    QVERIFY(!inView(rows.last()));
    const QPoint logoBefore =
        page->introPart()->findChild<QWidget*>(QStringLiteral("logo"))->mapTo(page, QPoint(0, 0));

    bar->setValue(bar->maximum());
    QTRY_VERIFY(inView(rows.last()));
    QVERIFY(!inView(rows.first()));
    QCOMPARE(page->introPart()->findChild<QWidget*>(QStringLiteral("logo"))->mapTo(page, QPoint(0, 0)),
             logoBefore);
}

void TestAboutPage::contentIsCentredAndAtMost1000Wide_data() {
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("contentWidth");
    QTest::addRow("wide") << 1600 << 1000;
    QTest::addRow("a little wider than the content") << 1100 << 1000;
    QTest::addRow("narrower than the content") << 800 << 800;
}

void TestAboutPage::contentIsCentredAndAtMost1000Wide() {
    QFETCH(int, windowWidth);
    QFETCH(int, contentWidth);
    AboutPage* page = _show({windowWidth, 720});
    QVERIFY(page);
    auto* box = page->findChild<CenteredBox*>();
    QVERIFY(box);
    QCOMPARE(box->width(), windowWidth);
    const QRect content = rectIn(box->content(), page);
    QCOMPARE(content.width(), contentWidth);
    const int leftSpace = content.left();
    const int rightSpace = page->width() - 1 - content.right();
    QVERIFY2(qAbs(leftSpace - rightSpace) <= 1,
             qPrintable(QStringLiteral("%1 %2").arg(leftSpace).arg(rightSpace)));

    // Both parts lie inside the content and share its width 4 : 5.
    const QRect left = rectIn(page->introPart(), page);
    const QRect right = rectIn(page->featurePart(), page);
    QVERIFY(content.contains(left) && content.contains(right));
    QVERIFY(left.right() < right.left());
    QVERIFY2(qAbs(left.width() * 5 - right.width() * 4) <= 9,
             qPrintable(QStringLiteral("%1 : %2").arg(left.width()).arg(right.width())));
}

QTEST_MAIN(TestAboutPage)
#include "tst_about_page.moc"

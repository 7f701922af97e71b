/*
 * Opens the settings dialog over a real main window, works it with simulated clicks and keys, and
 * compares what it shows with what the preferences hold in memory and in the file on disk. A fresh
 * temporary store, service and window are built before each test run, and dialogs opened on them
 * report changes through a callback that raises a shared counter. Values go from a control to the
 * service at once and reach the disk later, so memory is checked directly while the disk is
 * polled. A closing dialog deletes itself in a later event loop turn, so tests that wait for it
 * watch it through a QPointer. Restarts are played by dropping the service and loading a second
 * one from the same path.
 */
#include "async/BlockingWait.h"
#include "config/PreferencesService.h"
#include "pages/PrintMarginRow.h"
#include "pages/PrinterChoice.h"
#include "pages/SettingsDialog.h"
#include "support/EventLoopTurn.h"
#include "ui/ChoiceRow.h"
#include "ui/DialogOverlay.h"
#include "ui/SwitchRow.h"
#include "ui/ToggleSwitch.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace tessavo;
using namespace tessavo::testing;

namespace {

// The system's printers as a print service lists them; the real listing is CupsPrintService's own test.
class ListedPrinters : public PrintService {
public:
    // Fill this before the dialog is opened with the service: printers() hands out a copy of the
    // list as it stands at the call.
    QList<SystemPrinter> printers_;
    // Ignores both arguments and answers with a default outcome, which no test here looks at.
    QFuture<PrintOutcome> printPdf(const QByteArray&, const PrintRequest&) override {
        return QtFuture::makeReadyFuture(PrintOutcome{});
    }
    QFuture<QList<SystemPrinter>> printers() override { return QtFuture::makeReadyFuture(printers_); }
};

// The flag as the store's file on disk holds it, read as text: another QSettings in this process would
// answer from the shared in-memory copy and could not tell whether the write reached the disk.
std::optional<bool> storedOnDisk(const QString& path) {
    QFile file(path);
    // A file that cannot be opened, as before the first write, gives nullopt rather than false, so
    // "never written" and "written as off" stay distinct.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(file.readAll());
    // With the multiline option ^ and $ match at line ends, so the key is found on its own line
    // below a section header; without it they would match only around the whole text.
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^enable_preview_mode=(\\w+)$"),
                                                             QRegularExpression::MultilineOption)
                                              .match(text);
    // A store that exists but lacks the key also counts as nothing written.
    if (!match.hasMatch())
        return std::nullopt;
    // A line ending in "=true" gives true; another word gives false, not nullopt.
    return match.captured(1) == QStringLiteral("true");
}

} // namespace

class TestSettingsDialog : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around every test function and around each data row, so
    // no row sees a value saved by another.
    void init();
    void cleanup();

    void switchIsOffWithNothingSaved();
    void showsItsTextsInAContent500Wide();
    void openReturnsAtOnceOverTheDimmedWindow();
    void switchedOnStaysOnAfterClickOutsideAndRestart();
    void onThenOffLeavesOffWithBothValuesWrittenInOrder();
    // Qt Test finds the rows of a test by name: the slot with the _data suffix runs first and
    // fills the table that QFETCH reads. Rename the two together.
    void wholeRowToggles_data();
    void wholeRowToggles();
    void closing_data();
    void closing();
    void keyboardStaysInsideTheDialog();
    void printerList_data();
    void printerList();
    void sheetOptionRowsSayWhatTheyDo();
    void sheetOptionsAreSavedAtOnce_data();
    void sheetOptionsAreSavedAtOnce();
    void marginIsSavedAtOnce_data();
    void marginIsSavedAtOnce();
    void fitsTheWindowAndScrollsItsRows_data();
    void fitsTheWindowAndScrollsItsRows();

private:
    SettingsDialog* _open(PreferencesService& prefs);
    void _click(QWidget* widget, QPoint pos = {});

    std::unique_ptr<QTemporaryDir> _dir;
    // Kept apart from the service because the restart tests open a second service on the same path
    // after _prefs is gone.
    QString _storePath;
    std::unique_ptr<PreferencesService> _prefs;
    std::unique_ptr<QMainWindow> _window;
    // Owned by _window as its central widget, so it dangles after cleanup() until the next init().
    QPushButton* _homeButton = nullptr; // something on the screen behind the dialog
    // Raised by the callback given to the dialog, so it counts changes made through the dialog and
    // not values a test sets on the service itself.
    int _changes = 0;
};

void TestSettingsDialog::init() {
    _dir = std::make_unique<QTemporaryDir>();
    _storePath = _dir->filePath(QStringLiteral("prefs.ini"));
    _prefs = std::make_unique<PreferencesService>(_storePath);
    // Loading is asynchronous; blocking here means a dialog never opens on preferences still being
    // read.
    blockingWait(_prefs->init());
    _changes = 0;

    _window = std::make_unique<QMainWindow>();
    _homeButton = new QPushButton(QStringLiteral("home"));
    _window->setCentralWidget(_homeButton);
    _window->resize(1024, 720);
    _window->show();
    // Clicks, geometry and visibility checks need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
}

// The order matters: a dialog still open in the window refers to the preferences, so the window
// goes first, and the service goes before the directory that holds its file.
void TestSettingsDialog::cleanup() {
    _window.reset();
    _prefs.reset();
    _dir.reset();
}

// Passes the button, not the window, as a caller on the home screen would; the dialog has to find
// the window to cover from it.
SettingsDialog* TestSettingsDialog::_open(PreferencesService& prefs) {
    return SettingsDialog::open(_homeButton, prefs, [this] { ++_changes; });
}

void TestSettingsDialog::_click(QWidget* widget, QPoint pos) {
    // A null point stands for the centre. QPoint(0, 0) is null as well, so the top left pixel
    // cannot be clicked through this helper.
    QTest::mouseClick(widget, Qt::LeftButton, {}, pos.isNull() ? widget->rect().center() : pos);
}

void TestSettingsDialog::switchIsOffWithNothingSaved() {
    SettingsDialog* dialog = _open(*_prefs);
    QVERIFY(!dialog->previewRow()->isChecked());
    QVERIFY(!dialog->previewRow()->toggle()->isChecked());
    QCOMPARE(_changes, 0);
    QCOMPARE(storedOnDisk(_storePath), std::nullopt); // showing writes nothing
}

void TestSettingsDialog::showsItsTextsInAContent500Wide() {
    SettingsDialog* dialog = _open(*_prefs);
    QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("设置"));
    QCOMPARE(dialog->previewRow()->titleLabel()->text(), QStringLiteral("开启预览模式（不打印）"));
    QCOMPARE(dialog->previewRow()->subtitleLabel()->text(),
             QStringLiteral("生成 PDF 并直接打开，不发送给打印机"));
    QCOMPARE(dialog->okButton()->text(), QStringLiteral("确定"));
    // The search is recursive, so one push button in all means that 确定 has no cancel or apply
    // button beside it.
    QCOMPARE(dialog->findChildren<QPushButton*>().size(), 1);
    QCOMPARE(dialog->previewRow()->width(), 500);

    // Title, then the row, then the button, top to bottom; the subtitle below the row's title.
    const auto top = [dialog](QWidget* w) { return w->mapTo(dialog, QPoint(0, 0)).y(); };
    QVERIFY(top(dialog->titleLabel()) < top(dialog->previewRow()));
    QVERIFY(top(dialog->previewRow()->titleLabel()) < top(dialog->previewRow()->subtitleLabel()));
    QVERIFY(top(dialog->previewRow()) < top(dialog->okButton()));
    QVERIFY(dialog->previewRow()->subtitleLabel()->isVisible());
}

void TestSettingsDialog::openReturnsAtOnceOverTheDimmedWindow() {
    QPointer<SettingsDialog> dialog = _open(*_prefs);
    // Back from open() with the dialog already on screen: nothing waited for it to close.
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    DialogOverlay* overlay = dialog->overlay();
    QVERIFY(overlay);
    // The overlay's geometry is in the window's coordinates, so equality with the window's rect
    // means it covers all of it.
    QCOMPARE(overlay->geometry(), _window->rect());

    // The whole window is under the dimmed layer: the home screen's button cannot be reached.
    const QPoint homeButtonCentre = _homeButton->mapTo(_window.get(), _homeButton->rect().center());
    // childAt() gives the innermost visible widget at the point, the one a real click would reach:
    // the overlay itself or something on it, such as the dialog.
    QWidget* hit = _window->childAt(homeButtonCentre);
    QVERIFY(hit == overlay || overlay->isAncestorOf(hit));

    // The dialog stays centred over the window when the window changes size.
    _window->resize(800, 600);
    // The overlay follows the window through events, so its new size may arrive a little after
    // resize() returns.
    QTRY_COMPARE(overlay->geometry(), _window->rect());
    // One pixel is allowed for whole-number rounding: a 500-wide card placed at 50 in a 601-wide
    // overlay has its centre at 299, the overlay at 300.
    QVERIFY(qAbs(overlay->cardRect().center().x() - overlay->rect().center().x()) <= 1);
    QVERIFY(qAbs(overlay->cardRect().center().y() - overlay->rect().center().y()) <= 1);
}

void TestSettingsDialog::switchedOnStaysOnAfterClickOutsideAndRestart() {
    QPointer<SettingsDialog> dialog = _open(*_prefs);
    _click(dialog->previewRow());
    QVERIFY(_prefs->enablePreviewMode());
    QVERIFY(dialog->previewRow()->isChecked());
    QCOMPARE(_changes, 1);

    // A click on the dimmed area, far from the card, closes the dialog.
    DialogOverlay* overlay = dialog->overlay();
    _click(overlay, QPoint(5, 5));
    // The pointer turns null when the dialog is deleted, which takes a turn of the event loop,
    // hence the retry.
    QTRY_VERIFY(!dialog);

    QPointer<SettingsDialog> reopened = _open(*_prefs);
    QVERIFY(reopened->previewRow()->isChecked());
    reopened->overlay()->dismiss();
    QTRY_VERIFY(!reopened);

    // A restart: a new service over the same store, once the write has reached the disk.
    QTRY_COMPARE(storedOnDisk(_storePath), std::optional<bool>(true));
    // The first service is dropped before the second is made, so the two never work on the store
    // at the same time.
    _prefs.reset();
    PreferencesService restarted(_storePath);
    blockingWait(restarted.init());
    SettingsDialog* afterRestart = _open(restarted);
    QVERIFY(afterRestart->previewRow()->isChecked());
}

void TestSettingsDialog::onThenOffLeavesOffWithBothValuesWrittenInOrder() {
    QPointer<SettingsDialog> dialog = _open(*_prefs);

    _click(dialog->previewRow());
    QVERIFY(_prefs->enablePreviewMode()); // in memory at once
    QVERIFY(dialog->previewRow()->isChecked());
    // Waiting for true on disk before the second click is what proves two writes in order; without
    // it a single final write of false would pass too.
    QTRY_COMPARE(storedOnDisk(_storePath), std::optional<bool>(true));

    _click(dialog->previewRow());
    QVERIFY(!_prefs->enablePreviewMode());
    QVERIFY(!dialog->previewRow()->isChecked());
    QTRY_COMPARE(storedOnDisk(_storePath), std::optional<bool>(false));
    QCOMPARE(_changes, 2);

    _click(dialog->overlay(), QPoint(5, 5));
    QTRY_VERIFY(!dialog);
    QVERIFY(!_prefs->enablePreviewMode());
    SettingsDialog* reopened = _open(*_prefs);
    QVERIFY(!reopened->previewRow()->isChecked());
}

void TestSettingsDialog::wholeRowToggles_data() {
    QTest::addColumn<QString>("where");
    QTest::addRow("on the title") << QStringLiteral("title");
    QTest::addRow("on the subtitle") << QStringLiteral("subtitle");
    QTest::addRow("in the row's left margin") << QStringLiteral("margin");
    QTest::addRow("between the texts and the switch") << QStringLiteral("gap");
    QTest::addRow("on the switch") << QStringLiteral("switch");
}

// The row or the switch is clicked twice at the same point, on and then off, so both directions
// are covered for each place.
void TestSettingsDialog::wholeRowToggles() {
    QFETCH(QString, where);
    SettingsDialog* dialog = _open(*_prefs);
    SwitchRow* row = dialog->previewRow();

    QWidget* target = row;
    QPoint pos;
    if (where == QStringLiteral("title")) {
        // The point lies 8 pixels into the label at half its height, turned into the row's
        // coordinates because the click is sent to the row.
        pos = row->titleLabel()->mapTo(row, QPoint(8, row->titleLabel()->height() / 2));
    } else if (where == QStringLiteral("subtitle")) {
        pos = row->subtitleLabel()->mapTo(row, QPoint(8, row->subtitleLabel()->height() / 2));
    } else if (where == QStringLiteral("margin")) {
        pos = QPoint(3, row->height() / 2);
    } else if (where == QStringLiteral("gap")) {
        // Six pixels left of the switch. x() counts from the switch's parent, so this relies on
        // the switch sitting directly in the row.
        pos = QPoint(row->toggle()->x() - 6, row->height() / 2);
    } else {
        target = row->toggle();
        pos = row->toggle()->rect().center();
    }
    // QTest sends the event straight to the widget it is given, whatever lies over the point.
    // Without this check a label that swallowed real clicks would go unnoticed.
    QCOMPARE(target->childAt(pos), nullptr); // the click lands on the row (or the switch) itself

    _click(target, pos);
    QVERIFY(_prefs->enablePreviewMode());
    QVERIFY(row->isChecked());
    // Exactly one change: if the switch and the row both acted on the click, the value would flip
    // back and the count would be 2.
    QCOMPARE(_changes, 1);

    _click(target, pos);
    QVERIFY(!_prefs->enablePreviewMode());
    QVERIFY(!row->isChecked());
    QCOMPARE(_changes, 2);
}

void TestSettingsDialog::closing_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("closes");
    QTest::addRow("确定") << QStringLiteral("ok") << true;
    QTest::addRow("click above the card") << QStringLiteral("above") << true;
    QTest::addRow("click beside the card") << QStringLiteral("beside") << true;
    QTest::addRow("Escape") << QStringLiteral("escape") << true;
    QTest::addRow("click on the card's own background") << QStringLiteral("card") << false;
}

void TestSettingsDialog::closing() {
    QFETCH(QString, how);
    QFETCH(bool, closes);
    QPointer<SettingsDialog> dialog = _open(*_prefs);
    // Turns the preview on first, so that every way of closing has a changed value it could
    // wrongly undo.
    _click(dialog->previewRow());
    DialogOverlay* overlay = dialog->overlay();
    const QRect card = overlay->cardRect();

    // The outside points lie 10 pixels beyond the card's top and right edges, in overlay
    // coordinates like the card's rect. The last case clicks 4 pixels below the dialog's top edge,
    // where its background is bare.
    if (how == QStringLiteral("ok"))
        _click(dialog->okButton());
    else if (how == QStringLiteral("above"))
        _click(overlay, QPoint(card.center().x(), card.top() - 10));
    else if (how == QStringLiteral("beside"))
        _click(overlay, QPoint(card.right() + 10, card.center().y()));
    else if (how == QStringLiteral("escape"))
        QTest::keyClick(dialog->previewRow()->toggle(), Qt::Key_Escape);
    else
        _click(dialog, QPoint(dialog->width() / 2, 4));

    if (closes) {
        QTRY_VERIFY(!dialog);
    } else {
        // A dialog that closes deletes itself later: by now it would be gone.
        QVERIFY(finishDueEvents());
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
    }
    // However it closes, the value set stays: there is nothing to undo.
    QVERIFY(_prefs->enablePreviewMode());
    // The one change is the click on the row; closing must not report another.
    QCOMPARE(_changes, 1);
}

void TestSettingsDialog::keyboardStaysInsideTheDialog() {
    // A focus widget exists only in the active window, so activation has to succeed before focus
    // can be followed.
    _window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
    // Focused before the dialog opens, so that there is a known place for the focus to return to
    // at the end.
    _homeButton->setFocus();
    QPointer<SettingsDialog> dialog = _open(*_prefs);

    // Tab and Backtab cycle through the dialog's controls and never reach the screen behind it.
    const QSet<QWidget*> controls{dialog->previewRow()->toggle(),
                                  dialog->printerChoice()->list(),
                                  dialog->sheetModeRow()->comboBox(),
                                  dialog->cutLinesRow()->toggle(),
                                  dialog->turnPagesRow()->toggle(),
                                  dialog->packRow()->toggle(),
                                  dialog->multiPageRow()->comboBox(),
                                  dialog->marginRow()->comboBox(),
                                  dialog->summarySheetRow()->toggle(),
                                  dialog->okButton()};
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        QSet<QWidget*> visited;
        // One step more than there are controls: with ten of them the eleventh round looks at
        // where the tenth key press led, so the wrap from the last control to the first is checked
        // to stay inside too.
        for (qsizetype i = 0; i < controls.size() + 1; ++i) {
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused);
            QVERIFY2(dialog->isAncestorOf(focused), qPrintable(focused->metaObject()->className()));
            visited.insert(focused);
            QTest::keyClick(focused, key);
        }
        // Equal sets rule out both a skipped control and an extra stop, such as a scroll area
        // taking the focus. The starting point does not matter, so Backtab can begin where Tab
        // left off. A new focusable control must be added to the set above.
        QCOMPARE(visited, controls);
    }

    // Space works the switch like a click.
    dialog->previewRow()->toggle()->setFocus();
    QTest::keyClick(dialog->previewRow()->toggle(), Qt::Key_Space);
    QVERIFY(_prefs->enablePreviewMode());
    QCOMPARE(_changes, 1);

    // Closing hands the focus back to where it was.
    QTest::keyClick(dialog->previewRow()->toggle(), Qt::Key_Escape);
    QTRY_VERIFY(!dialog);
    QCOMPARE(QApplication::focusWidget(), _homeButton);
}

void TestSettingsDialog::printerList_data() {
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QStringList>("items"); // as listed, the current one marked with "*"
    QTest::addColumn<int>("choose");        // the item the user then picks
    QTest::addColumn<QString>("chosen");    // what the preferences then hold

    // Index 0 stands for the system's default. A printer with a description shows it after a dash,
    // one without shows its bare name, and the system's default printer carries a suffix.
    const QStringList system{"系统默认打印机", "office — 三楼办公室", "tessavo-capture（默认）"};
    QTest::addRow("nothing saved: the system's default")
        << QString() << QStringList{"*系统默认打印机", system[1], system[2]} << 1 << "office";
    // Picking item 0 clears the saved name, so the preferences then hold no printer at all.
    QTest::addRow("a printer saved") << "office" << QStringList{system[0], "*office — 三楼办公室", system[2]}
                                     << 0 << QString();
    // The missing printer is appended as a fourth entry and is current; picking index 2 replaces
    // it in the preferences.
    QTest::addRow("a saved printer the system no longer has stays chosen")
        << "gone" << QStringList{system[0], system[1], system[2], "*gone（未找到）"} << 2
        << "tessavo-capture";
}

void TestSettingsDialog::printerList() {
    QFETCH(QString, saved);
    QFETCH(QStringList, items);
    QFETCH(int, choose);
    QFETCH(QString, chosen);
    // Set before opening, since the list marks the saved printer as current when it is filled.
    _prefs->setPrinterName(saved);
    auto service = std::make_shared<ListedPrinters>();
    service->printers_ = {{"office", "三楼办公室", false}, {"tessavo-capture", "", true}};

    SettingsDialog* dialog = SettingsDialog::open(
        _homeButton, *_prefs, [this] { ++_changes; }, service);
    PrinterChoice* choice = dialog->printerChoice();
    // The names arrive through a future, so the list may not be filled when open() returns.
    QTRY_VERIFY(choice->isListed());
    QStringList listed;
    for (int i = 0; i < choice->list()->count(); ++i)
        listed.append((i == choice->list()->currentIndex() ? "*" : "") + choice->list()->itemText(i));
    QCOMPARE(listed, items);
    // Filling the list and selecting the saved entry must not pass for a choice by the user.
    QCOMPARE(_changes, 0);

    // Setting the index from code does not emit activated(), which QComboBox keeps for the user's
    // own choice, so the signal is sent by hand. The index is set first, so a handler that reads
    // the current item finds the new one.
    choice->list()->setCurrentIndex(choose);
    emit choice->list()->activated(choose);
    // What is saved is the bare printer name, "office" and not "office — 三楼办公室".
    QCOMPARE(_prefs->printerName(), chosen);
    QCOMPARE(_changes, 1);
}

void TestSettingsDialog::sheetOptionRowsSayWhatTheyDo() {
    SettingsDialog* dialog = _open(*_prefs);
    const auto choices = [](ChoiceRow* row) {
        QStringList texts;
        for (int i = 0; i < row->comboBox()->count(); ++i)
            texts.append(row->comboBox()->itemText(i));
        return texts;
    };
    QCOMPARE(choices(dialog->sheetModeRow()),
             (QStringList{QStringLiteral("位图（2 倍）"), QStringLiteral("矢量（更清晰，文件更小）")}));
    QCOMPARE(choices(dialog->multiPageRow()),
             (QStringList{QStringLiteral("跳过多页文件"), QStringLiteral("每页作为一张发票")}));

    // Nothing saved: the sheets as they have always been made.
    QCOMPARE(dialog->sheetModeRow()->currentIndex(), 0);
    QVERIFY(!dialog->cutLinesRow()->isChecked());
    QVERIFY(!dialog->turnPagesRow()->isChecked());
    QVERIFY(!dialog->packRow()->isChecked());
    QCOMPARE(dialog->multiPageRow()->currentIndex(), 0);
    QVERIFY(!dialog->summarySheetRow()->isChecked());

    // One column of rows under the preview switch, each with its title and a visible line on what it does,
    // the choices wide enough for their longest value.
    const QList<QWidget*> rows{dialog->previewRow(),   dialog->sheetModeRow(), dialog->cutLinesRow(),
                               dialog->turnPagesRow(), dialog->packRow(),      dialog->multiPageRow()};
    const auto top = [dialog](QWidget* w) { return w->mapTo(dialog, QPoint(0, 0)).y(); };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i]->width(), 500);
        // Each row must end at or above the top of the next, so rows neither overlap nor swap. The
        // test on i comes first because there is no row before index 0.
        QVERIFY(i == 0 || top(rows[i - 1]) + rows[i - 1]->height() <= top(rows[i]));
        const QList<QLabel*> labels = rows[i]->findChildren<QLabel*>();
        // The title and the line below it. The search is recursive, so a label added anywhere
        // inside a row changes this count.
        QCOMPARE(labels.size(), 2);
        for (QLabel* label : labels)
            QVERIFY(label->isVisible() && !label->text().isEmpty());
    }
    QVERIFY(top(dialog->multiPageRow()) < top(dialog->okButton()));
    for (ChoiceRow* row : {dialog->sheetModeRow(), dialog->multiPageRow()}) {
        QComboBox* box = row->comboBox();
        QStyleOptionComboBox option;
        // Gives the style the box's size, font and state, from which it works out the edit field.
        // The box's full width would not do, as it includes the frame and the arrow.
        option.initFrom(box);
        const QRect field =
            box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
        for (int i = 0; i < box->count(); ++i)
            QVERIFY2(field.width() >= box->fontMetrics().horizontalAdvance(box->itemText(i)),
                     qPrintable(box->itemText(i)));
    }
    QCOMPARE(dialog->sheetModeRow()->comboBox()->width(), dialog->multiPageRow()->comboBox()->width());
    QCOMPARE(storedOnDisk(_storePath), std::nullopt); // showing writes nothing
}

void TestSettingsDialog::sheetOptionsAreSavedAtOnce_data() {
    QTest::addColumn<QString>("control");
    // Which option changed: 0 mode, 1 cut lines, 2 turning, 3 multi-page, 4 packing, 5 the summary sheet.
    QTest::addColumn<int>("changed");

    // Each row moves one control off its default; the number is the place of its option in the
    // list the test builds.
    QTest::addRow("矢量") << QStringLiteral("mode") << 0;
    QTest::addRow("裁切线") << QStringLiteral("cut") << 1;
    QTest::addRow("自动旋转") << QStringLiteral("turn") << 2;
    QTest::addRow("每页作为一张发票") << QStringLiteral("multi") << 3;
    QTest::addRow("紧凑排版") << QStringLiteral("pack") << 4;
    QTest::addRow("打印汇总表") << QStringLiteral("summary") << 5;
}

void TestSettingsDialog::sheetOptionsAreSavedAtOnce() {
    QFETCH(QString, control);
    QFETCH(int, changed);

    QPointer<SettingsDialog> dialog = _open(*_prefs);
    // A choice is made from the keyboard as a user makes it: the next value of the closed list.
    if (control == QStringLiteral("mode"))
        QTest::keyClick(dialog->sheetModeRow()->comboBox(), Qt::Key_Down);
    else if (control == QStringLiteral("cut"))
        _click(dialog->cutLinesRow());
    else if (control == QStringLiteral("turn"))
        _click(dialog->turnPagesRow());
    else if (control == QStringLiteral("pack"))
        _click(dialog->packRow());
    else if (control == QStringLiteral("summary"))
        _click(dialog->summarySheetRow());
    else
        QTest::keyClick(dialog->multiPageRow()->comboBox(), Qt::Key_Down);

    // Read straight after the input, with no waiting, and copied, so it can still be compared once
    // _prefs is gone.
    const SheetOptions saved = _prefs->sheetOptions();
    // The order must follow the numbers of the "changed" column: packing is 4 and the summary
    // sheet 5, after multi-page at 3.
    const QList<bool> set{saved.mode == SheetMode::Vector, saved.cutLines, saved.turnPages,
                          saved.multiPage == MultiPageMode::EachPageAnInvoice, saved.pack, saved.summarySheet};
    // Only the entry at "changed" may be true. For 紧凑排版 that is index 4, with the other five
    // false, so a control wired to the wrong option fails here.
    for (qsizetype i = 0; i < set.size(); ++i)
        QCOMPARE(set[i], i == changed);
    QVERIFY(!_prefs->enablePreviewMode());
    QCOMPARE(_changes, 1);

    // Closed, restarted over the same store once the write has reached the disk, opened again.
    _click(dialog->overlay(), QPoint(5, 5));
    QTRY_VERIFY(!dialog);
    QTRY_VERIFY(QFile(_storePath).exists());
    _prefs.reset();
    PreferencesService restarted(_storePath);
    blockingWait(restarted.init());
    QCOMPARE(restarted.sheetOptions(), saved);
    SettingsDialog* reopened = _open(restarted);
    // Index 1 is the vector choice, one step down from the raster default.
    QCOMPARE(reopened->sheetModeRow()->currentIndex(), changed == 0 ? 1 : 0);
    QCOMPARE(reopened->cutLinesRow()->isChecked(), changed == 1);
    QCOMPARE(reopened->turnPagesRow()->isChecked(), changed == 2);
    QCOMPARE(reopened->multiPageRow()->currentIndex(), changed == 3 ? 1 : 0);
    QCOMPARE(reopened->packRow()->isChecked(), changed == 4);
    QCOMPARE(reopened->summarySheetRow()->isChecked(), changed == 5);
    reopened->overlay()->dismiss();
}

void TestSettingsDialog::marginIsSavedAtOnce_data() {
    QTest::addColumn<QString>("saved"); // as the store holds it; empty: nothing saved
    // A negative number means presses of the up key: -1 is one step up.
    QTest::addColumn<int>("downs");     // presses of the down key on the closed list
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("stored");

    QTest::addRow("nothing saved, nothing chosen") << QString() << 0 << QStringLiteral("无") << QString();
    QTest::addRow("按打印机") << QString() << 1 << QStringLiteral("按打印机") << QStringLiteral("printer");
    // Three steps down from 无 reach 5 毫米: the first is 按打印机, and the second is passed over
    // unchecked.
    QTest::addRow("5 毫米") << QString() << 3 << QStringLiteral("5 毫米") << QStringLiteral("5");
    // A width given by hand stays as it is, and is offered.
    QTest::addRow("7.5 mm saved") << QStringLiteral("7.5") << 0 << QStringLiteral("7.5 毫米")
                                  << QStringLiteral("7.5");
    // Starts on 按打印机, one below the top, so a single step up lands on 无.
    QTest::addRow("back to none") << QStringLiteral("printer") << -1 << QStringLiteral("无")
                                  << QStringLiteral("none");
}

void TestSettingsDialog::marginIsSavedAtOnce() {
    QFETCH(QString, saved);
    QFETCH(int, downs);
    QFETCH(QString, shown);
    QFETCH(QString, stored);

    if (!saved.isEmpty()) {
        SheetOptions options;
        // The saved texts in the table must be ones that fromText() accepts, as its result is
        // unwrapped without a check.
        options.margin = SheetMargin::fromText(saved).value();
        _prefs->setSheetOptions(options);
    }
    SettingsDialog* dialog = _open(*_prefs);
    QCOMPARE(dialog->marginRow()->titleLabel()->text(), QStringLiteral("打印边距"));
    for (int i = 0; i < std::abs(downs); ++i)
        QTest::keyClick(dialog->marginRow()->comboBox(), downs > 0 ? Qt::Key_Down : Qt::Key_Up);
    QCOMPARE(dialog->marginRow()->comboBox()->currentText(), shown);
    // Each press is saved as it is made, so going down three entries counts three changes, not one
    // for the final value.
    QCOMPARE(_changes, std::abs(downs));
    // An empty "stored" cell means that nothing was saved, and an unsaved margin reads back as
    // "none".
    const QString expected = stored.isEmpty() ? QStringLiteral("none") : stored;
    QCOMPARE(_prefs->sheetOptions().margin.toText(), expected);
    dialog->overlay()->dismiss();
}

void TestSettingsDialog::fitsTheWindowAndScrollsItsRows_data() {
    QTest::addColumn<QSize>("window");
    QTest::addColumn<bool>("scrolls");
    QTest::addRow("1280 x 720, on a 768-pixel screen") << QSize(1280, 720) << true;
    QTest::addRow("800 x 480") << QSize(800, 480) << true;
    // The only height of the three at which the rows fit without scrolling; more rows in the
    // dialog could turn this result over.
    QTest::addRow("1280 x 1000: every row at once") << QSize(1280, 1000) << false;
}

// However short the window, the dialog stays inside it with its title and its button; the rows between
// scroll, and a control reached by the keyboard comes into view.
void TestSettingsDialog::fitsTheWindowAndScrollsItsRows() {
    QFETCH(QSize, window);
    QFETCH(bool, scrolls);
    _window->resize(window);
    _window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
    QPointer<SettingsDialog> dialog = _open(*_prefs);
    DialogOverlay* overlay = dialog->overlay();
    // The card's size depends on the overlay's, so its rect is read only after the overlay has
    // taken the window's size and the pending layout events have run.
    QTRY_COMPARE(overlay->geometry(), _window->rect());
    QVERIFY(finishDueEvents());

    const QRect card = overlay->cardRect();
    QVERIFY2(overlay->rect().contains(card), qPrintable(QStringLiteral("%1 tall").arg(card.height())));
    // Maps the widget into the overlay's coordinates, the ones the card's rect uses. contains()
    // asks for the whole widget, so one cut off at the card's edge fails.
    const auto inCard = [&](QWidget* widget) {
        return card.contains(QRect(widget->mapTo(overlay, QPoint(0, 0)), widget->size()));
    };
    QVERIFY(inCard(dialog->titleLabel()));
    QVERIFY(inCard(dialog->okButton()));
    // Holds in the scrolling cases too: a vertical scroll bar must not take its room from the
    // rows.
    QCOMPARE(dialog->summarySheetRow()->width(), 500);

    QScrollBar* bar = dialog->rowsArea()->verticalScrollBar();
    // A scroll bar's maximum is 0 when the content fits its viewport, so this tells whether there
    // is anything to scroll.
    QCOMPARE(bar->maximum() > 0, scrolls);
    // Backtab from the button reaches the last row, scrolled into view.
    dialog->okButton()->setFocus();
    QTest::keyClick(dialog->okButton(), Qt::Key_Backtab);
    ToggleSwitch* last = dialog->summarySheetRow()->toggle();
    QCOMPARE(QApplication::focusWidget(), last);
    QWidget* viewport = dialog->rowsArea()->viewport();
    // The switch must lie wholly inside the visible part of the rows; having the focus while
    // partly hidden is not enough.
    QVERIFY(viewport->rect().contains(QRect(last->mapTo(viewport, QPoint(0, 0)), last->size())));
    // Where the rows scroll, reaching the last one must have moved them from the top; where they
    // fit, the bar stays at 0.
    QCOMPARE(bar->value() > 0, scrolls);
}

// Creates the QApplication that widgets need, then runs the slots in the order they are declared.
QTEST_MAIN(TestSettingsDialog)
#include "tst_settings_dialog.moc"

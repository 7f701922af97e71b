/*
 * Checks how a per-file copy count passes through the plan, the run, the print history, the saved
 * preferences, the list's keys and menu, and the command line. Most tests build a Desk, take in
 * small generated PDFs, wait for their checks to settle, set copies on the file list and then read
 * the plan's summary or start a run. A run's result is read back from the preview PDFs, the log
 * lines and the history records. The intake must finish before copies are set, since files are
 * looked up by name in the list it fills. The command-line tests run the program as a separate
 * process instead.
 */
#include "async/BlockingWait.h"
#include "config/PreferencesService.h"
#include "history/HistoryStore.h"
#include "home/HomePageState.h"
#include "home/StartQuestions.h"
#include "invoices/ContentHash.h"
#include "pages/FileListPane.h"
#include "support/BatchReader.h"
#include "support/FakeUrlLauncher.h"
#include "support/Headless.h"
#include "support/TestPdf.h"
#include "workers/PdfWorkerPool.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QTreeView>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace tessavo;
using namespace tessavo::testing;

namespace {

// Answers every question of the start as told, and keeps what it was asked about files printed before.
class RecordingQuestions : public StartQuestions {
public:
    // Stays empty until the question is asked; asking again replaces the earlier list.
    QStringList printedBefore;

    UnreadableAnswer askUnreadable(const QStringList&) override { return UnreadableAnswer::Cancel; }
    DamagedHistoryAnswer askDamagedHistory(const QString&) override { return DamagedHistoryAnswer::Cancel; }
    // Skip lets the run go on with the other files, so a test can see both what was asked and what
    // is printed afterwards.
    PrintedBeforeAnswer askPrintedBefore(const QStringList& files) override {
        printedBefore = files;
        return PrintedBeforeAnswer::Skip;
    }
    // A large run is let through, while the answers to unreadable files, a damaged history and
    // printer problems are Cancel: a run that meets one of those is not silently carried on.
    ManySheetsAnswer askManySheets(qsizetype) override { return ManySheetsAnswer::Start; }
    PrinterProblemAnswer askPrinterProblem(const QString&) override { return PrinterProblemAnswer::Cancel; }
};

// A home screen's state over a folder of real one-page PDFs, its runs previewed into the folder's
// previews/ and recorded in a real print history there; duplicates are skipped as in the application.
struct Desk {
    // Declared first because the history's path is taken from it. Members are destroyed in reverse
    // order, so the folder is removed only after the tester, the state and this struct's hold on
    // the history are gone.
    QTemporaryDir dir;
    std::shared_ptr<HistoryStore> history =
        std::make_shared<HistoryStore>(dir.filePath(QStringLiteral("history.sqlite")));
    // Declared before the tester, which watches the file list inside this state and so has to be
    // destroyed first.
    std::unique_ptr<HomePageState> state;
    std::unique_ptr<QAbstractItemModelTester> tester;

    // With null prefs the four list and copies callbacks stay unset. Otherwise they keep the raw
    // pointer, so the PreferencesService must outlive the Desk: declare it first, as
    // copiesAreKeptForTheNextStart does.
    explicit Desk(PreferencesService* prefs = nullptr) {
        QDir(dir.path()).mkpath(QStringLiteral("previews"));
        HomePageState::Facilities f;
        f.maxFileCount = [] { return qint64(100); };
        f.launcher = std::make_shared<FakeUrlLauncher>();
        f.previewEnabled = [] { return true; };
        // The path is captured by value, so the callback does not depend on the Desk's address or
        // on its dir member.
        f.temporaryFolder = [folder = dir.filePath(QStringLiteral("previews"))] { return folder; };
        // Five sheets to a batch is the limit behind the batch counts expected below: 8 sheets
        // make 2 batches.
        f.batchPageLimit = [] { return qint64(5); };
        f.batchPause = std::chrono::milliseconds(0);
        f.history = history;
        f.skipDuplicates = true;
        if (prefs) {
            f.savedList = [prefs] { return prefs->fileList(); };
            f.saveList = [prefs](const QStringList& paths) { prefs->setFileList(paths); };
            f.savedCopies = [prefs] { return prefs->fileCopies(); };
            f.saveCopies = [prefs](const QHash<QString, int>& copies) { prefs->setFileCopies(copies); };
        }
        state = std::make_unique<HomePageState>(std::move(f));
        // QtTest mode turns a broken model signal or index into a failure of the running test, so
        // every list change made through a Desk is also checked for model consistency.
        tester = std::make_unique<QAbstractItemModelTester>(
            &state->fileList(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    // Writing a name that already exists replaces its bytes. Tests that need separate entries must
    // also vary the bytes, because equal content is skipped as a duplicate.
    QString pdf(const QString& name, const QByteArray& bytes) const {
        const QString path = dir.filePath(name);
        writeFile(path, bytes);
        return path;
    }

    // Waits twice: for the intake itself, then with a running event loop until the plan has no
    // file left to check. Without the second wait a summary could be read too early. If it times
    // out, the test is marked failed but only this helper returns, and the caller carries on.
    void intake(const QStringList& paths) {
        blockingWait(state->_processIncomingFiles(paths));
        QTRY_COMPARE(state->currentPlan().plan().checking, 0);
    }

    // Gives the first entry with this display name, or null when the list has none, as after a
    // removal.
    QueuedFilePtr file(const QString& name) const {
        for (const QueuedFilePtr& file : state->files()) {
            if (file->displayName() == name)
                return file;
        }
        return nullptr;
    }

    // Reads every PDF in previews/ in name order. An empty result means that no batch was written
    // there.
    QList<QByteArray> previews() const {
        QList<QByteArray> batches;
        const QDir folder(dir.filePath(QStringLiteral("previews")));
        for (const QString& name : folder.entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name))
            batches.append(readFile(folder.filePath(name)));
        return batches;
    }

    // Searches the log lines present now, so call clearLogs() first when only the lines of a later
    // step should count.
    bool logged(const QString& text) const {
        return std::any_of(state->logs().cbegin(), state->logs().cend(),
                           [&text](const QString& line) { return line.contains(text); });
    }
};

// Two pages of this size share an A4 sheet. The width serves to make files differ: 300 and 310
// give different bytes, while 300 twice gives a duplicate.
QByteArray smallInvoice(double width = 300) {
    return makePdf({TestPage{width, 400}});
}

} // namespace

// Qt Test runs each private slot, feeding it the rows of the slot with the same name and _data
// where there is one. The slots share no members, so their order does not matter.
class TestCopies : public QObject {
    Q_OBJECT

private slots:
    void planCountsCopies_data();
    void planCountsCopies();
    void planLineFollowsTheCopies();
    void copiesShareSheetsAndEachIsRecorded_data();
    void copiesShareSheetsAndEachIsRecorded();
    void rowRemovedDuringARunEndsIt();
    void printedBeforeNamesEachFileOnce();
    void copiesAreKeptForTheNextStart();
    void savedCopiesReadOnlyWhatThisVersionWrites_data();
    void savedCopiesReadOnlyWhatThisVersionWrites();
    void keysSetTheSelectedRowsCopies_data();
    void keysSetTheSelectedRowsCopies();
    void rowMenuSetsCopies();
    void commandLineCopies_data();
    void commandLineCopies();
};

void TestCopies::planCountsCopies_data() {
    // Files separated by spaces: a letter a page (s small, l large, x unreadable), then "*N" copies.
    QTest::addColumn<QString>("files");
    QTest::addColumn<QString>("summary");
    // With small invoices paired, n of them need n/2 sheets rounded up: 2 copies fill one sheet
    // and 3 copies need two.
    QTest::addRow("two copies share a sheet") << "s*2"
                                              << "A4 纸 1 张 · 1 个批次";
    QTest::addRow("three copies: a pair and a half") << "s*3"
                                                     << "A4 纸 2 张 · 1 个批次";
    // Three copies and one more file make 4 small invoices, so 2 sheets: the odd copy does not
    // keep a half sheet to itself.
    QTest::addRow("copies pair with the next file") << "s*3 s"
                                                    << "A4 纸 2 张 · 1 个批次";
    // 4 large sheets and 1 for the small invoice make 5, which still fits one batch of five.
    QTest::addRow("a large invoice's copies take a sheet each") << "l*4 s"
                                                                << "A4 纸 5 张 · 1 个批次";
    // 9 large sheets plus 5 for the nine small invoices (four pairs and a single) make 14, cut
    // into batches of 5, 5 and 4.
    QTest::addRow("nine copies of each, cut into batches") << "l*9 s*9"
                                                           << "A4 纸 14 张 · 3 个批次";
    // Skipped and unreadable files are files, however many copies were asked of them.
    QTest::addRow("skipped and unreadable count once") << "ss*3 x*2 s"
                                                       << "A4 纸 1 张 · 1 个批次 · 跳过 1 个 · 无法读取 1 个";
}

// Builds the checks by hand, with no files or workers, so only the arithmetic of RunPlan is
// tested. For "ss*3" the part before the star gives two page sizes and the part after it gives 3
// copies.
void TestCopies::planCountsCopies() {
    QFETCH(QString, files);
    QFETCH(QString, summary);
    // Sizes are in PDF points: 595 by 842 is a whole A4 page.
    const QHash<QChar, QSizeF> sizes{{u's', {300, 400}}, {u'l', {595, 842}}};
    QList<FileCheck> checks;
    for (const QString& file : files.split(QLatin1Char(' '))) {
        const QStringList parts = file.split(QLatin1Char('*'));
        FileMeasurement measurement;
        measurement.done = true;
        // An unreadable file carries an error and no page sizes; its copies are still set below,
        // to show that they do not multiply the count of unreadable files.
        if (parts[0] == QStringLiteral("x"))
            measurement.error = QStringLiteral("PdfException: not a PDF file, path = 'x'");
        else
            for (const QChar page : parts[0])
                measurement.pageSizes.append(sizes.value(page));
        checks.append(FileCheck::of(measurement, parts[0], {}));
        checks.last().copies = parts.size() > 1 ? parts[1].toInt() : 1;
    }
    QCOMPARE(RunPlan::of(checks, 5).summary(), summary);
}

void TestCopies::planLineFollowsTheCopies() {
    Desk desk;
    desk.intake({desk.pdf(QStringLiteral("a.pdf"), smallInvoice()),
                 desk.pdf(QStringLiteral("b.pdf"), makePdf({TestPage{595, 842}}))});
    FileListModel& list = desk.state->fileList();
    // Created after the intake, so it counts only the plan changes caused by the setCopies calls
    // and what follows them.
    QSignalSpy plans(&desk.state->currentPlan(), &CurrentPlan::changed);
    QCOMPARE(desk.state->currentPlan().plan().summary(), QStringLiteral("A4 纸 2 张 · 1 个批次"));

    list.setCopies(desk.file(QStringLiteral("b.pdf")), 3);
    // One sheet for a.pdf and three for the large b.pdf.
    QCOMPARE(desk.state->currentPlan().plan().summary(), QStringLiteral("A4 纸 4 张 · 1 个批次"));
    QCOMPARE(plans.size(), 1);
    QCOMPARE(list.data(list.index(1, FileListModel::Name), FileListModel::CopiesRole).toInt(), 3);
    QVERIFY(list.data(list.index(1, 0), Qt::ToolTipRole).toString().endsWith(QStringLiteral("份数: 3")));
    // Out of range asks are brought to the nearest count; the same count again changes nothing.
    list.setCopies(desk.file(QStringLiteral("a.pdf")), 40);
    QCOMPARE(list.copiesOf(desk.file(QStringLiteral("a.pdf"))), 9);
    list.setCopies(desk.file(QStringLiteral("a.pdf")), 9);
    // One signal for b.pdf and one for a.pdf going to 9; setting 9 a second time emitted nothing.
    QCOMPARE(plans.size(), 2);
    // Nine small copies need 5 sheets and b.pdf needs 3, so 8 sheets pass the limit of five and
    // make 2 batches.
    QCOMPARE(desk.state->currentPlan().plan().summary(), QStringLiteral("A4 纸 8 张 · 2 个批次"));

    // A file removed and added again is a new entry, printed once.
    const QString b = desk.file(QStringLiteral("b.pdf"))->path();
    desk.state->_removeFile(desk.file(QStringLiteral("b.pdf")));
    desk.intake({b});
    QCOMPARE(list.copiesOf(desk.file(QStringLiteral("b.pdf"))), 1);
    // runFiles() lists a file once for each copy: 9 of a.pdf and 1 of b.pdf.
    QCOMPARE(list.runFiles().size(), 10);
}

void TestCopies::copiesShareSheetsAndEachIsRecorded_data() {
    QTest::addColumn<bool>("changedAfterIntake");
    QTest::addRow("as taken in") << false;
    // The run reads other bytes than the intake did: the changed file is checked against the others
    // again, never against its own copies.
    QTest::addRow("changed after the intake") << true;
}

// Follows copies through a whole run: duplicates are refused at the intake, but the copies of one
// file, though they have equal bytes, must pass the run's own duplicate check. Width 305 in the
// changed case keeps a.pdf different from b.pdf at 310, so the change alone cannot make it a
// duplicate.
void TestCopies::copiesShareSheetsAndEachIsRecorded() {
    QFETCH(bool, changedAfterIntake);
    Desk desk;
    const QString a = desk.pdf(QStringLiteral("a.pdf"), smallInvoice(300));
    desk.intake({a, desk.pdf(QStringLiteral("b.pdf"), smallInvoice(310))});
    desk.state->fileList().setCopies(desk.file(QStringLiteral("a.pdf")), 2);
    // Later intakes leave the copies as they are: a.pdf again, and the same bytes under another name,
    // are the intake's duplicates, unlike a copy.
    desk.intake({a, desk.pdf(QStringLiteral("twin.pdf"), smallInvoice(300))});
    QCOMPARE(desk.state->files().size(), 2);
    QCOMPARE(desk.state->fileList().copiesOf(desk.file(QStringLiteral("a.pdf"))), 2);
    QVERIFY(desk.logged(QStringLiteral("重复")));
    // Drops the intake's duplicate lines; otherwise the check after the run that no duplicate was
    // logged would fail on them.
    desk.state->clearLogs();
    if (changedAfterIntake)
        writeFile(a, smallInvoice(305));

    blockingWait(desk.state->_startPrinting());
    QCOMPARE(desk.state->lastRun().kind, RunOutcome::Kind::Succeeded);
    QVERIFY(desk.logged(QStringLiteral("拼版: a.pdf + a.pdf")));
    QVERIFY(!desk.logged(QStringLiteral("重复")));
    QCOMPARE(desk.logged(QStringLiteral("文件已变化: a.pdf")), changedAfterIntake);

    // One batch: the two copies on sheet 1, b alone on sheet 2.
    const QList<QByteArray> batches = desk.previews();
    QCOMPARE(batches.size(), 1);
    const ReadBatch batch = readBatch(batches[0]);
    QCOMPARE(batch.pages.size(), 2);
    QCOMPARE(batch.pages[0].images.size(), 2);
    QCOMPARE(batch.pages[1].images.size(), 1);
    const PlacedImage& first = batch.pages[0].images[0];
    const PlacedImage& second = batch.pages[0].images[1];
    // Equal pixel sizes fit two images of the same invoice, and different tops show that they are
    // placed apart instead of on top of each other.
    QCOMPARE(std::pair(first.pixelWidth, first.pixelHeight),
             std::pair(second.pixelWidth, second.pixelHeight));
    QVERIFY(first.box.top != second.box.top);

    // Each copy is an invoice of the batch in the history; the list keeps its copies for the next run.
    const QList<InvoiceRecord> records = blockingWait(desk.history->invoices({}));
    QStringList recorded;
    for (const InvoiceRecord& record : records)
        recorded.append(QFileInfo(record.file.filePath).fileName());
    // Sorted so that the comparison does not depend on the order in which the history returns its
    // records.
    recorded.sort();
    QCOMPARE(recorded, (QStringList{"a.pdf", "a.pdf", "b.pdf"}));
    // Compared with the file on disk now. If this record is a.pdf in the changed case, its hash
    // must be that of the rewritten bytes, not of those taken in.
    QCOMPARE(records[0].file.sha256, blockingWait(ContentHash::ofFile(records[0].file.filePath)));
    QCOMPARE(desk.state->fileList().copiesOf(desk.file(QStringLiteral("a.pdf"))), 2);
}

// Changing the list in the middle of a run must fail the whole run. The sheet already laid out for
// a.pdf must not reach previews/ either.
void TestCopies::rowRemovedDuringARunEndsIt() {
    Desk desk;
    desk.intake({desk.pdf(QStringLiteral("a.pdf"), smallInvoice(300)),
                 desk.pdf(QStringLiteral("b.pdf"), smallInvoice(310))});
    desk.state->fileList().setCopies(desk.file(QStringLiteral("a.pdf")), 2);
    // b.pdf leaves the list as soon as the copies of a.pdf have their sheet, before the run reaches it.
    QObject context;
    // The lambda runs inside the insertion of the log line, so the removal happens at a fixed
    // point of the run. The context object is declared after the Desk and destroyed before it,
    // which cuts the connection while the captured reference is still valid.
    connect(&desk.state->log(), &LogModel::rowsInserted, &context, [&desk] {
        if (desk.state->logs().constLast().contains(QStringLiteral("拼版: a.pdf + a.pdf")))
            desk.state->_removeFile(desk.file(QStringLiteral("b.pdf")));
    });
    QVERIFY_THROWS_EXCEPTION(std::exception, blockingWait(desk.state->_startPrinting()));
    QCOMPARE(desk.state->files().size(), 1);
    QCOMPARE(desk.state->lastRun().kind, RunOutcome::Kind::Failed);
    QVERIFY(desk.logged(QStringLiteral("Concurrent modification")));
    QVERIFY(desk.previews().isEmpty());
}

// Puts a printed record into the history by hand, then starts through start(), which takes the
// questions, where the other runs here call _startPrinting() directly.
void TestCopies::printedBeforeNamesEachFileOnce() {
    Desk desk;
    const QString a = desk.pdf(QStringLiteral("a.pdf"), smallInvoice(300));
    desk.intake({a, desk.pdf(QStringLiteral("b.pdf"), smallInvoice(310))});
    desk.state->fileList().setCopies(desk.file(QStringLiteral("a.pdf")), 3);
    // a.pdf went to a printer once before.
    const qint64 run = blockingWait(
        desk.history->beginRun({QDateTime::currentDateTimeUtc(), RunMode::Print, QStringLiteral("office")}));
    blockingWait(
        desk.history->recordBatch({run,
                                   QDateTime::currentDateTimeUtc(),
                                   InvoiceOutcome::Printed,
                                   QStringLiteral("office"),
                                   QStringLiteral("批次_1"),
                                   {{a, blockingWait(ContentHash::ofFile(a)), QSizeF(300, 400), {}}}}));

    RecordingQuestions questions;
    blockingWait(desk.state->start(questions));
    // Three copies of a.pdf are waiting, but the question names the file once.
    QCOMPARE(questions.printedBefore.size(), 1);
    QVERIFY(questions.printedBefore[0].startsWith(QStringLiteral("a.pdf (已打印 ")));
    // Skipped with all its copies, in one line; b.pdf prints alone.
    QCOMPARE(std::count_if(
                 desk.state->logs().cbegin(), desk.state->logs().cend(),
                 [](const QString& line) { return line.contains(QStringLiteral("已跳过已打印的文件")); }),
             1);
    QCOMPARE(desk.state->files().size(), 1);
    const QList<QByteArray> batches = desk.previews();
    QCOMPARE(batches.size(), 1);
    QCOMPARE(readBatch(batches[0]).pages.size(), 1);
    // A single image on a single sheet: no copy of a.pdf was left to share it with b.pdf.
    QCOMPARE(readBatch(batches[0]).pages[0].images.size(), 1);
}

// Two starts over one preferences file. The inner scope ends the first before the second opens it;
// within the scope the Desk goes before the preferences its callbacks point to.
void TestCopies::copiesAreKeptForTheNextStart() {
    QTemporaryDir dir;
    const QString prefsPath = dir.filePath(QStringLiteral("prefs.ini"));
    // A name with a space: the saved count is read apart from the path.
    QStringList paths;
    for (const QString& name :
         {QStringLiteral("a b.pdf"), QStringLiteral("c.pdf"), QStringLiteral("d.pdf")}) {
        paths.append(dir.filePath(name));
        // The path is appended first, so the widths are 301, 302 and 303: three different files,
        // none skipped as a duplicate.
        writeFile(paths.last(), smallInvoice(300 + paths.size()));
    }
    {
        PreferencesService prefs(prefsPath);
        blockingWait(prefs.init());
        Desk desk(&prefs);
        desk.intake(paths);
        FileListModel& list = desk.state->fileList();
        list.setCopies(desk.file(QStringLiteral("a b.pdf")), 3);
        list.setCopies(desk.file(QStringLiteral("d.pdf")), 2);
        desk.state->_removeFile(desk.file(QStringLiteral("d.pdf")));
        // c.pdf has one copy and is not saved, and d.pdf's count of 2 went away with its row,
        // which leaves only the first file.
        QCOMPARE(prefs.fileCopies(), (QHash<QString, int>{{paths[0], 3}}));
    }
    // The next start reads the store's file afresh.
    PreferencesService prefs(prefsPath);
    blockingWait(prefs.init());
    Desk desk(&prefs);
    // The constructor starts no intake and does not wait, so the saved list and its copies are
    // awaited here: the files first, then the count.
    QTRY_COMPARE(desk.state->files().size(), 2);
    QTRY_COMPARE(desk.state->fileList().copiesOf(desk.state->files()[0]), 3);
    QCOMPARE(desk.state->fileList().copiesOf(desk.state->files()[1]), 1);
    // 3 copies of the first file and 1 of c.pdf are 4 small invoices, so 2 sheets.
    QTRY_COMPARE(desk.state->currentPlan().plan().summary(), QStringLiteral("A4 纸 2 张 · 1 个批次"));
    // Loading the list must not have overwritten the saved counts with ones.
    QCOMPARE(prefs.fileCopies(), (QHash<QString, int>{{paths[0], 3}}));
}

void TestCopies::savedCopiesReadOnlyWhatThisVersionWrites_data() {
    // The store's file_copies line as a hand, or an older or later version, may have left it.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("copiesOfA");
    QTest::addRow("saved before copies existed") << QByteArray() << 1;
    QTest::addRow("one entry") << QByteArray("file_copies=3 /in/a.pdf") << 3;
    QTest::addRow("among others") << QByteArray("file_copies=2 /in/b.pdf, 9 /in/a.pdf") << 9;
    // A saved 12 is dropped and the file gets one copy; it is not brought down to 9 as setCopies
    // does with 40.
    QTest::addRow("count out of range") << QByteArray("file_copies=12 /in/a.pdf") << 1;
    QTest::addRow("count of one") << QByteArray("file_copies=1 /in/a.pdf") << 1;
    QTest::addRow("no count") << QByteArray("file_copies=/in/a.pdf") << 1;
    QTest::addRow("no path") << QByteArray("file_copies=3") << 1;
    QTest::addRow("not text") << QByteArray("file_copies=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x3)") << 1;
}

void TestCopies::savedCopiesReadOnlyWhatThisVersionWrites() {
    QFETCH(QByteArray, line);
    QFETCH(int, copiesOfA);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.ini"));
    writeFile(path, "[General]\nfile_list=/in/a.pdf, /in/b.pdf\n" + line + "\n");
    PreferencesService prefs(path);
    blockingWait(prefs.init());
    // Whatever the copies line holds, the file list beside it must still be read in full.
    QCOMPARE(prefs.fileList(), (QStringList{"/in/a.pdf", "/in/b.pdf"}));
    // A missing entry reads as one copy through the default, so a rejected entry and a file
    // without one look the same here.
    QCOMPARE(prefs.fileCopies().value(QStringLiteral("/in/a.pdf"), 1), copiesOfA);
}

void TestCopies::keysSetTheSelectedRowsCopies_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("copies");
    QTest::addRow("plus") << "+" << 2;
    // Each "=" counts as a plus, so 1 goes to 2 and then to 3.
    QTest::addRow("plus without shift") << "==" << 3;
    // 1 goes up to 2, back to 1, and the second minus leaves it there.
    QTest::addRow("minus stops at one") << "+--" << 1;
    QTest::addRow("a digit sets the count") << "7" << 7;
    QTest::addRow("plus stops at nine") << "9+" << 9;
    // The 4 sets the count; the 0 neither changes it nor makes it 40, so digits are taken one at a
    // time.
    QTest::addRow("zero is not a count") << "40" << 4;
}

// Only b.pdf is selected, and a.pdf is checked afterwards to show that the keys leave other rows
// alone.
void TestCopies::keysSetTheSelectedRowsCopies() {
    QFETCH(QString, keys);
    QFETCH(int, copies);
    Desk desk;
    desk.intake({desk.pdf(QStringLiteral("a.pdf"), smallInvoice(300)),
                 desk.pdf(QStringLiteral("b.pdf"), smallInvoice(310))});
    FileListPane pane(*desk.state);
    desk.state->selectFile(desk.file(QStringLiteral("b.pdf")));
    for (const QChar key : keys)
        QTest::keyClick(pane.list(), key.toLatin1());
    QCOMPARE(desk.state->fileList().copiesOf(desk.file(QStringLiteral("b.pdf"))), copies);
    QCOMPARE(desk.state->fileList().copiesOf(desk.file(QStringLiteral("a.pdf"))), 1);
}

void TestCopies::rowMenuSetsCopies() {
    Desk desk;
    desk.intake({desk.pdf(QStringLiteral("a.pdf"), smallInvoice(300))});
    FileListPane pane(*desk.state);
    const QueuedFilePtr a = desk.file(QStringLiteral("a.pdf"));
    desk.state->fileList().setCopies(a, 2);
    // The caller owns the menu that rowMenu() returns, hence the unique_ptr.
    const std::unique_ptr<QMenu> menu(pane.rowMenu(a));
    const QList<QAction*> entries = menu->actions();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0]->text(), QStringLiteral("份数"));
    QMenu* copies = entries[0]->menu();
    QStringList texts;
    QStringList checked;
    for (QAction* action : copies->actions()) {
        texts.append(action->text());
        if (action->isChecked())
            checked.append(action->text());
    }
    QCOMPARE(texts, (QStringList{"×1", "×2", "×3", "×4", "×5", "×6", "×7", "×8", "×9"}));
    QCOMPARE(checked, QStringList{"×2"});
    // Entries start at ×1, so index 4 is ×5. The index 2 used further down is ×3.
    copies->actions()[4]->trigger();
    QCOMPARE(desk.state->fileList().copiesOf(a), 5);
    // A menu left open while its row goes away changes nothing.
    desk.state->_removeFile(a);
    copies->actions()[2]->trigger();
    QCOMPARE(desk.state->fileList().runFiles().size(), 0);
}

void TestCopies::commandLineCopies_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QList<int>>("sheets"); // invoices on each sheet of batch_1.pdf
    QTest::addColumn<QString>("stderrHas");
    QTest::addRow("two copies share a sheet")
        << QStringList{"--copies", "2", "a.pdf"} << 0 << QList<int>{2} << "拼版: a.pdf + a.pdf";
    // Six invoices in file order make the sheets a+a, a+b and b+b, so the line with both names
    // appears only when copies stay next to each other.
    QTest::addRow("copies of every file, next to each other")
        << QStringList{"--copies=3", "a.pdf", "b.pdf"} << 0 << QList<int>{2, 2, 2} << "拼版: a.pdf + b.pdf";
    QTest::addRow("one copy") << QStringList{"--copies", "1", "a.pdf"} << 0 << QList<int>{1} << "";
    // The duplicate is left out before the copies are made.
    QTest::addRow("a duplicate is not a copy")
        << QStringList{"--copies", "2", "a.pdf", "twin.pdf"} << 0 << QList<int>{2} << "twin.pdf";
    // The message repeats the refused value in place of %1, so each row checks that its own
    // argument is named.
    const QString range =
        QStringLiteral("--copies 需要 1 到 9 之间的整数，不能是 '%1'。请运行 tessavo-impose --help");
    QTest::addRow("zero") << QStringList{"--copies", "0", "a.pdf"} << 2 << QList<int>() << range.arg("0");
    QTest::addRow("ten") << QStringList{"--copies=10", "a.pdf"} << 2 << QList<int>() << range.arg("10");
    QTest::addRow("not a number") << QStringList{"--copies", "two", "a.pdf"} << 2 << QList<int>()
                                  << range.arg("two");
    QTest::addRow("no count") << QStringList{"a.pdf", "--copies"} << 2 << QList<int>()
                              << "--copies 后面缺少份数";
    QTest::addRow("with --history") << QStringList{"--history", "--copies", "2"} << 2 << QList<int>()
                                    << "--history 不接受 PATH 和其他选项";
}

// Runs the real program in a fresh folder with a relative output path and at most five sheets to a
// batch. twin.pdf has the bytes of a.pdf under another name, for the duplicate row.
void TestCopies::commandLineCopies() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QList<int>, sheets);
    QFETCH(QString, stderrHas);
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("a.pdf")), smallInvoice(300));
    writeFile(dir.filePath(QStringLiteral("twin.pdf")), smallInvoice(300));
    writeFile(dir.filePath(QStringLiteral("b.pdf")), smallInvoice(310));
    QProcess process;
    process.setWorkingDirectory(dir.path());
    QProcessEnvironment env = headlessEnvironment();
    // Keeps data that the program stores under this folder inside the temporary one, away from the
    // user's own and from other rows.
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TESSAVO_IMPOSE), QStringList{"-o", "out", "-n", "5"} + args);
    QVERIFY(process.waitForFinished(120000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(process.exitCode() == exitCode, qPrintable(err));
    QVERIFY2(err.contains(stderrHas), qPrintable(err));
    // Refused arguments must give exactly one line on stderr, with nothing before or after the
    // message.
    if (exitCode == 2)
        QCOMPARE(err.count(QLatin1Char('\n')), 1);
    const QByteArray written = readFile(dir.filePath(QStringLiteral("out/batch_1.pdf")));
    // Rows that expect sheets need a written batch, and refused rows, which expect none, must
    // leave nothing to read.
    QCOMPARE(written.isEmpty(), sheets.isEmpty());
    if (sheets.isEmpty())
        return;
    QList<int> placed;
    for (const ReadPage& page : readBatch(written).pages)
        placed.append(int(page.images.size()));
    QCOMPARE(placed, sheets);
}

// FileListPane and QMenu are widgets, so the tests need the full application object that
// QTEST_MAIN creates.
QTEST_MAIN(TestCopies)
#include "tst_copies.moc"

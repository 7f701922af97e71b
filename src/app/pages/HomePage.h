#pragma once

#include "home/HomePageState.h"
#include "home/StartQuestions.h"

#include <QWidget>

#include <functional>

class QPushButton;

namespace tessavo {

class DropArea;
class PreferencesService;
class PrintService;
class IconButton;
class FileListPane;
class LogPanel;
class PreviewPane;
class RunProgressView;
class StartButton;
class StatusLine;
class WeightedSplitter;

// The home screen: app bar, file list, preview and activity log. It owns the state, binds each pane to
// the part of it that pane shows, and answers the start's questions with its dialogs.
class HomePage : public QWidget, public StartQuestions {
    Q_OBJECT
public:
    // The settings dialog shows and writes `prefs`, which must outlive the page.
    HomePage(HomePageState::Facilities facilities, PreferencesService& prefs, QWidget* parent = nullptr);
    ~HomePage() override;

    HomePageState& state() { return *_state; }

    // The dialogs behind the start's questions (StartQuestions); tests answer them themselves.
    static PrinterProblemAnswer askPrinterProblem(QWidget* parent, const QString& problem);
    void setPrinterProblemQuestion(std::function<PrinterProblemAnswer(const QString&)> ask) {
        _askPrinterProblem = std::move(ask);
    }
    // `files` names each with when ("a.pdf (已打印 12-10 14:32)").
    static PrintedBeforeAnswer askPrintedBefore(QWidget* parent, const QStringList& files);
    void setPrintedBeforeQuestion(std::function<PrintedBeforeAnswer(const QStringList&)> ask) {
        _askPrintedBefore = std::move(ask);
    }
    static UnreadableAnswer askUnreadable(QWidget* parent, const QStringList& names);
    void setUnreadableQuestion(std::function<UnreadableAnswer(const QStringList&)> ask) {
        _askUnreadable = std::move(ask);
    }
    // The question during a run about a file that changed after it joined the list and whose new
    // content was printed before: true prints it.
    static bool askChangedPrinted(QWidget* parent, const QString& name, const QDateTime& printedAt);
    static ManySheetsAnswer askManySheets(QWidget* parent, qsizetype sheets);
    void setManySheetsQuestion(std::function<ManySheetsAnswer(qsizetype)> ask) {
        _askManySheets = std::move(ask);
    }
    static DamagedHistoryAnswer askDamagedHistory(QWidget* parent, const QString& path);
    void setDamagedHistoryQuestion(std::function<DamagedHistoryAnswer(const QString&)> ask) {
        _askDamagedHistory = std::move(ask);
    }

    // StartQuestions, through the functions above.
    UnreadableAnswer askUnreadable(const QStringList& names) override { return _askUnreadable(names); }
    DamagedHistoryAnswer askDamagedHistory(const QString& path) override { return _askDamagedHistory(path); }
    PrintedBeforeAnswer askPrintedBefore(const QStringList& files) override {
        return _askPrintedBefore(files);
    }
    ManySheetsAnswer askManySheets(qsizetype sheets) override { return _askManySheets(sheets); }
    PrinterProblemAnswer askPrinterProblem(const QString& problem) override {
        return _askPrinterProblem(problem);
    }

    StartButton* startButton() const { return _start; }
    // "预览排版": the start's questions, then the sheets shown before anything prints.
    QPushButton* sheetPreviewButton() const { return _sheetPreview; }
    IconButton* settingsButton() const { return _settings; }
    IconButton* logToggle() const { return _logToggle; }
    IconButton* aboutButton() const { return _about; }
    IconButton* historyButton() const { return _history; }
    IconButton* summaryButton() const { return _summary; }
    DropArea* body() const { return _body; }
    WeightedSplitter* verticalSplit() const { return _vertical; }
    WeightedSplitter* horizontalSplit() const { return _horizontal; }
    FileListPane* fileList() const { return _fileList; }
    PreviewPane* preview() const { return _preview; }
    LogPanel* logPanel() const { return _logPanel; }
    RunProgressView* runProgress() const { return _runProgress; }
    StatusLine* statusLine() const { return _statusLine; }

public slots:
    // The settings button: opens the dialog over this screen and returns at once.
    void _showSettingsDialog();

signals:
    // The app bar's About button; the application lays the page over this screen.
    void aboutRequested();
    // The app bar's history button; the application lays the history page over this screen.
    void historyRequested();
    // The sheet preview's making has begun (HomePageState::previewSheets); the application lays the
    // preview page over this screen.
    void sheetPreviewRequested();
    // The app bar's summary button; the application lays the summary of the list over this screen.
    void summaryRequested();

private:
    // The start button, the run and the preview flag.
    void syncStart();
    void syncLogShown(bool shown);
    QWidget* buildAppBar();
    QWidget* _buildMainContent();
    QWidget* _buildFileList();
    QWidget* _buildPdfPreview();
    QWidget* _buildLogPanel();

    std::function<PrinterProblemAnswer(const QString&)> _askPrinterProblem;
    std::function<PrintedBeforeAnswer(const QStringList&)> _askPrintedBefore;
    std::function<UnreadableAnswer(const QStringList&)> _askUnreadable;
    std::function<ManySheetsAnswer(qsizetype)> _askManySheets;
    std::function<DamagedHistoryAnswer(const QString&)> _askDamagedHistory;
    PreferencesService& _prefs;
    std::shared_ptr<PrintService> _printService; // lists the printers in the settings dialog
    std::unique_ptr<HomePageState> _state;
    StartButton* _start = nullptr;
    QPushButton* _sheetPreview = nullptr;
    IconButton* _settings = nullptr;
    IconButton* _logToggle = nullptr;
    IconButton* _about = nullptr;
    IconButton* _history = nullptr;
    IconButton* _summary = nullptr;
    DropArea* _body = nullptr;
    WeightedSplitter* _vertical = nullptr;
    WeightedSplitter* _horizontal = nullptr;
    FileListPane* _fileList = nullptr;
    PreviewPane* _preview = nullptr;
    LogPanel* _logPanel = nullptr;
    RunProgressView* _runProgress = nullptr;
    StatusLine* _statusLine = nullptr;
};

} // namespace tessavo

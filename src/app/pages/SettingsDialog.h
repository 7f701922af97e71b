#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QScrollArea;

namespace tessavo {

class ChoiceRow;
class DialogOverlay;
class PreferencesService;
class PrintService;
class PrinterChoice;
class PrintMarginRow;
class SwitchRow;
struct SheetOptions;

// The settings dialog: a switch for preview mode, the printer's choice (PrinterChoice), then the sheet
// options (vector or raster sheets, cut lines, turning, multi-page files, margins). It holds no value of its
// own: the controls show the saved values as they read when shown, and each change goes straight to the
// preferences, in force at once. There is nothing to confirm or cancel.
class SettingsDialog : public QWidget {
    Q_OBJECT
public:
    // Opens the dialog over `host`'s window, which is dimmed behind it, and returns at once. `changed` runs
    // after every change of a control, once the preferences hold the new value (the home screen rebuilds
    // itself there). The dialog deletes itself when closed. `printService` lists the printers; without one
    // only the system's default is offered.
    static SettingsDialog* open(QWidget* host, PreferencesService& prefs, std::function<void()> changed,
                                std::shared_ptr<PrintService> printService = {});

    SwitchRow* previewRow() const { return _previewRow; }
    PrinterChoice* printerChoice() const { return _printerChoice; }
    ChoiceRow* sheetModeRow() const { return _sheetModeRow; }
    SwitchRow* cutLinesRow() const { return _cutLinesRow; }
    SwitchRow* turnPagesRow() const { return _turnPagesRow; }
    SwitchRow* packRow() const { return _packRow; }
    ChoiceRow* multiPageRow() const { return _multiPageRow; }
    PrintMarginRow* marginRow() const { return _marginRow; }
    SwitchRow* summarySheetRow() const { return _summarySheetRow; }
    QLabel* titleLabel() const { return _title; }
    QPushButton* okButton() const { return _ok; }
    // Where the rows between the title and the button scroll when the window is too short for them.
    QScrollArea* rowsArea() const { return _rowsArea; }
    DialogOverlay* overlay() const;

private:
    SettingsDialog(PreferencesService& prefs, std::function<void()> changed,
                   std::shared_ptr<PrintService> printService);

    // Shows the values as the preferences read now.
    void _refresh();
    void _setPreviewMode(bool enabled);
    // Saves the sheet options with one of them changed by `change`.
    void _changeSheetOptions(const std::function<void(SheetOptions&)>& change);

    PreferencesService& _prefs;
    std::function<void()> _changed;
    QLabel* _title;
    SwitchRow* _previewRow;
    PrinterChoice* _printerChoice;
    ChoiceRow* _sheetModeRow;
    SwitchRow* _cutLinesRow;
    SwitchRow* _turnPagesRow;
    SwitchRow* _packRow;
    ChoiceRow* _multiPageRow;
    PrintMarginRow* _marginRow;
    SwitchRow* _summarySheetRow;
    QPushButton* _ok;
    QScrollArea* _rowsArea;
};

} // namespace tessavo

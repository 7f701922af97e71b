#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace tessavo {

class DialogOverlay;
class PreferencesService;
class PrintService;
class PrinterChoice;
class SwitchRow;

// The settings dialog: a switch for preview mode and the printer's choice (PrinterChoice). It holds no
// value of its own: each setting shows the saved value as it reads when shown, and each change goes
// straight to the preferences, in force at once. There is nothing to confirm or cancel.
class SettingsDialog : public QWidget {
    Q_OBJECT
public:
    // Opens the dialog over `host`'s window, which is dimmed behind it, and returns at once. `changed` runs
    // after every change of the switch, once the flag holds the new value (the home screen rebuilds itself
    // there). The dialog deletes itself when closed. `printService` lists the printers; without one only
    // the system's default is offered.
    static SettingsDialog* open(QWidget* host, PreferencesService& prefs, std::function<void()> changed,
                                std::shared_ptr<PrintService> printService = {});

    SwitchRow* previewRow() const { return _previewRow; }
    PrinterChoice* printerChoice() const { return _printerChoice; }
    QLabel* titleLabel() const { return _title; }
    QPushButton* okButton() const { return _ok; }
    DialogOverlay* overlay() const;

private:
    SettingsDialog(PreferencesService& prefs, std::function<void()> changed,
                   std::shared_ptr<PrintService> printService);

    // Shows the flag as the preferences read now.
    void _refresh();
    void _setPreviewMode(bool enabled);

    PreferencesService& _prefs;
    std::function<void()> _changed;
    QLabel* _title;
    SwitchRow* _previewRow;
    PrinterChoice* _printerChoice;
    QPushButton* _ok;
};

} // namespace tessavo

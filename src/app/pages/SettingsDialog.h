#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace tessavo {

class DialogOverlay;
class PreferencesService;
class SwitchRow;

// The settings dialog: one switch for preview mode. It holds no value of its own: the switch shows the
// saved flag as it reads when shown, and each change goes straight to the preferences, in force at once.
// There is nothing to confirm or cancel.
class SettingsDialog : public QWidget {
    Q_OBJECT
public:
    // Opens the dialog over `host`'s window, which is dimmed behind it, and returns at once. `changed` runs
    // after every change of the switch, once the flag holds the new value (the home screen rebuilds itself
    // there). The dialog deletes itself when closed.
    static SettingsDialog* open(QWidget* host, PreferencesService& prefs, std::function<void()> changed);

    SwitchRow* previewRow() const { return _previewRow; }
    QLabel* titleLabel() const { return _title; }
    QPushButton* okButton() const { return _ok; }
    DialogOverlay* overlay() const;

private:
    SettingsDialog(PreferencesService& prefs, std::function<void()> changed);

    // Shows the flag as the preferences read now.
    void _refresh();
    void _setPreviewMode(bool enabled);

    PreferencesService& _prefs;
    std::function<void()> _changed;
    QLabel* _title;
    SwitchRow* _previewRow;
    QPushButton* _ok;
};

} // namespace tessavo

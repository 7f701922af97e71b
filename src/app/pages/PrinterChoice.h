#pragma once

#include "printing/PrintService.h"

#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;

namespace tessavo {

class PreferencesService;

// The printer setting: a title and a list of the system's printers with "系统默认打印机" first, which is
// what nothing saved means. The list shows the saved choice at once and the system's printers once the
// print service has listed them; a saved printer the system no longer has stays in the list, marked, so
// that the choice is never changed behind the user's back. Each choice goes straight to the preferences.
class PrinterChoice : public QWidget {
    Q_OBJECT
public:
    // `printService` may be null: only the default is offered. `changed` runs after each choice.
    PrinterChoice(PreferencesService& prefs, std::shared_ptr<PrintService> printService,
                  std::function<void()> changed, QWidget* parent = nullptr);

    QComboBox* list() const { return _list; }
    // Done once the print service has answered (or failed), and at once without one.
    bool isListed() const { return _listed; }

signals:
    void listed();

private:
    void _fill(const QList<SystemPrinter>& printers);
    void _choose(int index);

    PreferencesService& _prefs;
    std::function<void()> _changed;
    QLabel* _title;
    QComboBox* _list;
    bool _listed = false;
};

} // namespace tessavo

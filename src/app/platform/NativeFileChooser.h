#pragma once

#include "platform/FileChooser.h"

namespace tessavo {

// The system's own choosers through QFileDialog. Each dialog is window-modal to nothing and opened
// without a nested event loop, so the main window stays usable while it is open.
class NativeFileChooser : public FileChooser {
public:
    QFuture<std::optional<QStringList>> pickFiles() override;
    QFuture<std::optional<QString>> pickFolder() override;
    QFuture<std::optional<QString>> pickSaveFile(const QString& suggestedName) override;

    // The file chooser's filters, the invoice files' first ("发票文件 (*.pdf *.ofd *.jpg …)"), then all
    // files.
    static QStringList invoiceFilters();
};

} // namespace tessavo

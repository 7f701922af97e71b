#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <optional>

namespace tessavo {

// The native file and folder choosers. Neither is owned by the main window, so the window stays usable
// while one is open. Each completes with std::nullopt when the user cancels.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // Several existing files of any type, in the chooser's order.
    virtual QFuture<std::optional<QStringList>> pickFiles() = 0;
    virtual QFuture<std::optional<QString>> pickFolder() = 0;
    // Where to save a new file, `suggestedName` offered in the user's documents folder; a file chosen
    // there may exist (the chooser has asked whether to replace it).
    virtual QFuture<std::optional<QString>> pickSaveFile(const QString& suggestedName) = 0;
};

} // namespace tessavo

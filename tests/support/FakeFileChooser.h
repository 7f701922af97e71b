#pragma once

#include "platform/FileChooser.h"
#include "protocol/MessageError.h"

namespace tessavo::testing {

// Stands in for the native choosers, which need a person. Answers at once with what the test set.
class FakeFileChooser : public FileChooser {
public:
    std::optional<QStringList> files; // nullopt: the user cancels
    std::optional<QString> folder;    // nullopt: the user cancels
    std::optional<QString> saveFile;  // nullopt: the user cancels
    QString suggestedName;            // what the last pickSaveFile offered
    std::optional<QString> failure;   // set: the chooser fails with this message
    int asked = 0;

    QFuture<std::optional<QStringList>> pickFiles() override { return answer(files); }
    QFuture<std::optional<QString>> pickFolder() override { return answer(folder); }
    QFuture<std::optional<QString>> pickSaveFile(const QString& suggested) override {
        suggestedName = suggested;
        return answer(saveFile);
    }

private:
    template <typename T>
    QFuture<T> answer(const T& value) {
        ++asked;
        if (failure)
            return QtFuture::makeExceptionalFuture<T>(MessageError(*failure));
        return QtFuture::makeReadyFuture(value);
    }
};

} // namespace tessavo::testing

#include "platform/NativeFileChooser.h"

#include "app/AppDefaults.h"

#include <QFileDialog>
#include <QPromise>
#include <QStandardPaths>

#include <memory>

namespace tessavo {

namespace {

// Opens `dialog` without blocking and completes with `result(dialog)` on acceptance, or nothing when the
// user cancels.
template <typename T, typename Read>
QFuture<std::optional<T>> openDialog(QFileDialog* dialog, Read read) {
    auto promise = std::make_shared<QPromise<std::optional<T>>>();
    QFuture<std::optional<T>> future = promise->future();
    promise->start();
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, promise, read](int code) {
        promise->addResult(code == QDialog::Accepted ? std::optional<T>(read(dialog)) : std::nullopt);
        promise->finish();
    });
    dialog->open();
    return future;
}

} // namespace

QStringList NativeFileChooser::invoiceFilters() {
    QStringList patterns;
    for (const QLatin1String ending : AppDefaults::invoiceEndings)
        patterns.append(QLatin1Char('*') + ending);
    // The invoices first: a folder of downloads holds much else. All files stay one choice away, for a
    // name whose ending the list does not know.
    return {QStringLiteral("发票文件 (%1)").arg(patterns.join(QLatin1Char(' '))),
            QStringLiteral("所有文件 (*)")};
}

QFuture<std::optional<QStringList>> NativeFileChooser::pickFiles() {
    // No parent: the chooser is not tied to the main window.
    auto* dialog = new QFileDialog(nullptr, QStringLiteral("选择文件"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilters(invoiceFilters());
    return openDialog<QStringList>(dialog, [](QFileDialog* d) { return d->selectedFiles(); });
}

QFuture<std::optional<QString>> NativeFileChooser::pickFolder() {
    auto* dialog = new QFileDialog(nullptr, QStringLiteral("选择文件夹"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    return openDialog<QString>(dialog, [](QFileDialog* d) {
        const QStringList chosen = d->selectedFiles();
        return chosen.isEmpty() ? QString() : chosen.first();
    });
}

QFuture<std::optional<QString>> NativeFileChooser::pickSaveFile(const QString& suggestedName) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    auto* dialog =
        new QFileDialog(nullptr, QStringLiteral("保存文件"), folder + QLatin1Char('/') + suggestedName);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("CSV (*.csv)"));
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    return openDialog<QString>(dialog, [](QFileDialog* d) {
        const QStringList chosen = d->selectedFiles();
        return chosen.isEmpty() ? QString() : chosen.first();
    });
}

} // namespace tessavo

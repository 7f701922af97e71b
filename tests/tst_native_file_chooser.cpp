/*
 * Opens the chooser, finds the dialog it put up, checks its filters, then rejects it and expects a
 * finished future without a value.
 */
#include "platform/NativeFileChooser.h"

#include <QApplication>
#include <QFileDialog>
#include <QTest>

using namespace tessavo;

class TestNativeFileChooser : public QObject {
    Q_OBJECT

private slots:
    void filesChooserOffersInvoicesFirst();
};

// A Chinese window whose chooser opened on "All Files (*.*)" showed every download beside the invoices.
void TestNativeFileChooser::filesChooserOffersInvoicesFirst() {
    NativeFileChooser chooser;
    QFuture<std::optional<QStringList>> picked = chooser.pickFiles();
    QFileDialog* dialog = nullptr;
    // Keeps the first file dialog among the top-level windows. No event loop runs before this, so
    // pickFiles has to create the dialog before it returns.
    for (QWidget* widget : QApplication::topLevelWidgets())
        dialog = dialog ? dialog : qobject_cast<QFileDialog*>(widget);
    QVERIFY(dialog);
    const QString invoices =
        QStringLiteral("发票文件 (*.pdf *.ofd *.jpg *.jpeg *.png *.bmp *.tif *.tiff *.webp)");
    QCOMPARE(dialog->nameFilters(), (QStringList{invoices, "所有文件 (*)"}));
    QCOMPARE(dialog->selectedNameFilter(), invoices);
    dialog->reject();
    // Spins the event loop, since the result may arrive only after the rejection.
    QTRY_VERIFY(picked.isFinished());
    QCOMPARE(picked.result(), std::nullopt);
}

QTEST_MAIN(TestNativeFileChooser)
#include "tst_native_file_chooser.moc"

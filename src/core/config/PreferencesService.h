#pragma once

#include "geometry/SheetOptions.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

class QSettings;

namespace tessavo {

// The saved preferences: whether batches are previewed instead of printed, the printer they go to, and
// how sheets are made.
class PreferencesService {
public:
    // An empty path uses the platform's per-user store; tests pass a file of their own.
    explicit PreferencesService(QString storePath = {});
    ~PreferencesService();
    PreferencesService(const PreferencesService&) = delete;
    PreferencesService& operator=(const PreferencesService&) = delete;

    // Loads every saved value into memory. Fails with a PreferenceStoreError when the store cannot be
    // read or parsed, is not a regular file (a FIFO would block the read for ever) or is far too large.
    QCoro::Task<> init();

    // After a failed init(): renames the store's file to "<name>.damaged-<yyyyMMdd-HHmmss>", kept for
    // whoever wants to look at it, so that the next init() starts from the defaults. Returns the new
    // name; empty when there was no file (the registry on Windows). A PreferenceStoreError when the file
    // cannot be renamed.
    QString moveStoreAside();

    // False when nothing is saved. Reads memory only.
    bool enablePreviewMode() const;
    // Visible to the next read at once; the write to disk starts now and is not waited for.
    void setEnablePreviewMode(bool enabled);

    // The chosen printer's name; empty when nothing is saved: the system's default printer. Reads memory
    // only.
    QString printerName() const;
    // Empty: the system's default printer. Written like the preview flag.
    void setPrinterName(const QString& name);
    // The defaults for what is not saved, and for a saved value this version does not know. Reads
    // memory only.
    SheetOptions sheetOptions() const;
    // Like setEnablePreviewMode: seen at once, written to disk soon after.
    void setSheetOptions(const SheetOptions& options);
    // The print list as it was last left, paths in list order; entries that are not text are dropped.
    QStringList fileList() const;
    // Like setEnablePreviewMode. An empty list removes the entry.
    void setFileList(const QStringList& paths);
    // The copies of the files of that list printed more than once, by path. A list saved before copies
    // existed, or an entry this version did not write, reads as one copy each. Reads memory only.
    QHash<QString, int> fileCopies() const;
    // Like setFileList; only counts above one are kept.
    void setFileCopies(const QHash<QString, int>& copies);

private:
    // The store's file where it is one; empty on Windows and macOS for the user's store.
    QString _storeFile() const;

    QString _storePath;
    std::unique_ptr<QSettings> _prefs;
};

} // namespace tessavo

#include "config/PreferencesService.h"

#include "app/AppDefaults.h"
#include "errors/PreferenceStoreError.h"
#include "intake/FileCopies.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace tessavo {

namespace {

const QString previewKey = QStringLiteral("enable_preview_mode");
const QString printerKey = QStringLiteral("printer");
const QString sheetModeKey = QStringLiteral("sheet_mode");
const QString cutLinesKey = QStringLiteral("cut_lines");
const QString turnPagesKey = QStringLiteral("turn_pages");
const QString packKey = QStringLiteral("pack_sheets");
const QString multiPageKey = QStringLiteral("multi_page");
const QString fileListKey = QStringLiteral("file_list");
// Beside file_list rather than in it, so that the list keeps the form every version reads.
const QString fileCopiesKey = QStringLiteral("file_copies");
const QString marginKey = QStringLiteral("print_margin");
const QString summarySheetKey = QStringLiteral("summary_sheet");
const QString vectorValue = QStringLiteral("vector");
const QString rasterValue = QStringLiteral("raster");
const QString eachPageValue = QStringLiteral("each_page");
const QString skipValue = QStringLiteral("skip");

// Far beyond what these few keys ever take, and small enough that reading it costs nothing.
constexpr qint64 maxStoreBytes = 64 * 1024;
// A printer's name is a queue name or a few words; anything longer is not one.
constexpr qsizetype maxPrinterNameLength = 1024;

// Only what this version writes counts: a value it did not write ("maybe", a byte array, a list) reads
// as the default rather than as whatever Qt's conversion makes of it.
bool savedFlag(const QSettings& prefs, const QString& key) {
    const QVariant value = prefs.value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    return value.typeId() == QMetaType::QString && value.toString() == QLatin1String("true");
}

QString savedWord(const QSettings& prefs, const QString& key) {
    const QVariant value = prefs.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// Where the store of the user's preferences is a file of ours to check first: Windows keeps them in the
// registry and macOS in its preferences system. Elsewhere Qt's native format is this INI file.
QString userStoreFile() {
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
    return {};
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
           AppDefaults::organizationName + QLatin1Char('/') + AppDefaults::applicationName +
           QStringLiteral(".conf");
#endif
}

} // namespace

PreferencesService::PreferencesService(QString storePath)
    : _storePath(std::move(storePath)) {}

PreferencesService::~PreferencesService() = default;

QString PreferencesService::_storeFile() const {
    return _storePath.isEmpty() ? userStoreFile() : _storePath;
}

QCoro::Task<> PreferencesService::init() {
    const QString file = _storeFile();
    // Checked before QSettings opens it: it would wait for ever on a FIFO, and read a file of any size
    // whole into memory.
    if (!file.isEmpty()) {
        const QFileInfo info(file);
        if (info.exists() && !info.isFile())
            throw PreferenceStoreError(file, QStringLiteral("The preference store is not a regular file"));
        if (info.exists() && info.size() > maxStoreBytes)
            throw PreferenceStoreError(file, QStringLiteral("The preference store is too large"));
    }
    auto prefs = file.isEmpty()
                     ? std::make_unique<QSettings>(QSettings::UserScope, AppDefaults::organizationName,
                                                   AppDefaults::applicationName)
                     : std::make_unique<QSettings>(file, QSettings::IniFormat);
    // QSettings reads lazily; touching the keys loads the file now so that a broken store fails here.
    (void)prefs->allKeys();
    switch (prefs->status()) {
    case QSettings::NoError:
        break;
    case QSettings::AccessError:
        throw PreferenceStoreError(prefs->fileName(), QStringLiteral("Cannot read the preference store"));
    case QSettings::FormatError:
        throw PreferenceStoreError(prefs->fileName(), QStringLiteral("The preference store is damaged"));
    }
    _prefs = std::move(prefs);
    co_return;
}

QString PreferencesService::moveStoreAside() {
    _prefs.reset();
    const QString file = _storeFile();
    if (file.isEmpty() || !QFileInfo::exists(file))
        return {};
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = file + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = file + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(file, aside))
        throw PreferenceStoreError(file, QStringLiteral("Cannot move the preference store aside"));
    return aside;
}

bool PreferencesService::enablePreviewMode() const {
    return savedFlag(*_prefs, previewKey);
}

void PreferencesService::setEnablePreviewMode(bool enabled) {
    // QSettings keeps the new value in memory and writes it back from the event loop shortly after.
    _prefs->setValue(previewKey, enabled);
}

QString PreferencesService::printerName() const {
    const QString name = savedWord(*_prefs, printerKey);
    return name.size() <= maxPrinterNameLength ? name : QString();
}

void PreferencesService::setPrinterName(const QString& name) {
    if (name.isEmpty())
        _prefs->remove(printerKey);
    else
        _prefs->setValue(printerKey, name);
}

SheetOptions PreferencesService::sheetOptions() const {
    SheetOptions options;
    if (savedWord(*_prefs, sheetModeKey) == vectorValue)
        options.mode = SheetMode::Vector;
    options.cutLines = savedFlag(*_prefs, cutLinesKey);
    options.turnPages = savedFlag(*_prefs, turnPagesKey);
    options.pack = savedFlag(*_prefs, packKey);
    if (savedWord(*_prefs, multiPageKey) == eachPageValue)
        options.multiPage = MultiPageMode::EachPageAnInvoice;
    options.margin = SheetMargin::fromText(savedWord(*_prefs, marginKey)).value_or(SheetMargin());
    options.summarySheet = savedFlag(*_prefs, summarySheetKey);
    return options;
}

void PreferencesService::setSheetOptions(const SheetOptions& options) {
    // Words rather than enum numbers: the store stays readable, and a renumbering cannot change it.
    _prefs->setValue(sheetModeKey, options.mode == SheetMode::Vector ? vectorValue : rasterValue);
    _prefs->setValue(cutLinesKey, options.cutLines);
    _prefs->setValue(turnPagesKey, options.turnPages);
    _prefs->setValue(packKey, options.pack);
    _prefs->setValue(multiPageKey,
                     options.multiPage == MultiPageMode::EachPageAnInvoice ? eachPageValue : skipValue);
    _prefs->setValue(marginKey, options.margin.toText());
    _prefs->setValue(summarySheetKey, options.summarySheet);
}

QStringList PreferencesService::fileList() const {
    // A hand-edited store may hold anything here: only a list of texts is taken.
    const QVariant saved = _prefs->value(fileListKey);
    if (saved.typeId() == QMetaType::QString)
        return {saved.toString()};
    QStringList paths;
    for (const QVariant& entry : saved.toList()) {
        if (entry.typeId() == QMetaType::QString && !entry.toString().isEmpty())
            paths.append(entry.toString());
    }
    return paths;
}

void PreferencesService::setFileList(const QStringList& paths) {
    if (paths.isEmpty())
        _prefs->remove(fileListKey);
    else
        _prefs->setValue(fileListKey, paths);
}

QHash<QString, int> PreferencesService::fileCopies() const {
    // Each entry is "<count> <path>": the count holds no space, the path may.
    const QVariant saved = _prefs->value(fileCopiesKey);
    const QVariantList entries = saved.typeId() == QMetaType::QString ? QVariantList{saved} : saved.toList();
    QHash<QString, int> copies;
    for (const QVariant& entry : entries) {
        if (entry.typeId() != QMetaType::QString)
            continue;
        const QString text = entry.toString();
        const qsizetype space = text.indexOf(QLatin1Char(' '));
        const std::optional<int> count = FileCopies::fromText(text.left(space));
        if (space > 0 && count && *count > FileCopies::least && space + 1 < text.size())
            copies.insert(text.mid(space + 1), *count);
    }
    return copies;
}

void PreferencesService::setFileCopies(const QHash<QString, int>& copies) {
    QStringList entries;
    for (auto it = copies.cbegin(); it != copies.cend(); ++it) {
        if (FileCopies::bounded(it.value()) > FileCopies::least && !it.key().isEmpty())
            entries.append(QString::number(FileCopies::bounded(it.value())) + QLatin1Char(' ') + it.key());
    }
    // Saved in one order whatever the hash's: the same list writes the same file.
    entries.sort();
    if (entries.isEmpty())
        _prefs->remove(fileCopiesKey);
    else
        _prefs->setValue(fileCopiesKey, entries);
}

} // namespace tessavo

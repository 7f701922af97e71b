#include "config/PreferencesService.h"

#include "errors/AppError.h"

#include <QSettings>

namespace tessavo {

namespace {

const QString previewKey = QStringLiteral("enable_preview_mode");
const QString printerKey = QStringLiteral("printer");
const QString sheetModeKey = QStringLiteral("sheet_mode");
const QString cutLinesKey = QStringLiteral("cut_lines");
const QString turnPagesKey = QStringLiteral("turn_pages");
const QString multiPageKey = QStringLiteral("multi_page");
const QString vectorValue = QStringLiteral("vector");
const QString rasterValue = QStringLiteral("raster");
const QString eachPageValue = QStringLiteral("each_page");
const QString skipValue = QStringLiteral("skip");

class PreferenceStoreError : public AppErrorBase<PreferenceStoreError> {
public:
    PreferenceStoreError(QString path, QString reason)
        : _path(std::move(path))
        , _reason(std::move(reason)) {}
    QString text() const override {
        return QStringLiteral("PreferenceStoreException: %1, path = '%2'").arg(_reason, _path);
    }

private:
    QString _path;
    QString _reason;
};

} // namespace

PreferencesService::PreferencesService(QString storePath)
    : _storePath(std::move(storePath)) {}

PreferencesService::~PreferencesService() = default;

PreferencesService& PreferencesService::_instance() {
    static PreferencesService instance;
    return instance;
}

QCoro::Task<> PreferencesService::init() {
    auto prefs = _storePath.isEmpty()
                     ? std::make_unique<QSettings>(QSettings::UserScope, QStringLiteral("Tessavo"),
                                                   QStringLiteral("Tessavo"))
                     : std::make_unique<QSettings>(_storePath, QSettings::IniFormat);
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

bool PreferencesService::enablePreviewMode() const {
    return _prefs->value(previewKey, false).toBool();
}

void PreferencesService::setEnablePreviewMode(bool enabled) {
    // QSettings keeps the new value in memory and writes it back from the event loop shortly after.
    _prefs->setValue(previewKey, enabled);
}

QString PreferencesService::printerName() const {
    return _prefs->value(printerKey).toString();
}

void PreferencesService::setPrinterName(const QString& name) {
    if (name.isEmpty())
        _prefs->remove(printerKey);
    else
        _prefs->setValue(printerKey, name);
}

SheetOptions PreferencesService::sheetOptions() const {
    SheetOptions options;
    if (_prefs->value(sheetModeKey).toString() == vectorValue)
        options.mode = SheetMode::Vector;
    options.cutLines = _prefs->value(cutLinesKey, false).toBool();
    options.turnPages = _prefs->value(turnPagesKey, false).toBool();
    if (_prefs->value(multiPageKey).toString() == eachPageValue)
        options.multiPage = MultiPageMode::EachPageAnInvoice;
    return options;
}

void PreferencesService::setSheetOptions(const SheetOptions& options) {
    // Words rather than enum numbers: the store stays readable, and a renumbering cannot change it.
    _prefs->setValue(sheetModeKey, options.mode == SheetMode::Vector ? vectorValue : rasterValue);
    _prefs->setValue(cutLinesKey, options.cutLines);
    _prefs->setValue(turnPagesKey, options.turnPages);
    _prefs->setValue(multiPageKey,
                     options.multiPage == MultiPageMode::EachPageAnInvoice ? eachPageValue : skipValue);
}

} // namespace tessavo

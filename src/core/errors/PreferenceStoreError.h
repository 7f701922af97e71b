#pragma once

#include "protocol/AppError.h"

namespace tessavo {

// The saved preferences cannot be loaded: the file cannot be read, is damaged, is not a regular file or
// is far larger than preferences ever are. The text names the file; moving it aside
// (PreferencesService::moveStoreAside) lets the application start with the defaults.
class PreferenceStoreError : public AppErrorBase<PreferenceStoreError> {
public:
    PreferenceStoreError(QString path, QString reason)
        : _path(std::move(path))
        , _reason(std::move(reason)) {}

    const QString& path() const { return _path; }
    QString text() const override {
        return QStringLiteral("PreferenceStoreException: %1, path = '%2'").arg(_reason, _path);
    }

private:
    QString _path;
    QString _reason;
};

} // namespace tessavo

#pragma once

#include "app/AppDefaults.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace tessavo {

// The two limits read once from config.yaml at start-up.
class ConfigService {
public:
    // Where init looks, in order, and where it reports. The defaults are the application's own places.
    struct Sources {
        QString executableDir;                               // empty: the running executable's folder
        QString workingCopy = QStringLiteral("config.yaml"); // relative to the working directory
        QString resourceKey = QStringLiteral("config.yaml"); // packed resource, read as ":/" + key
        std::function<void(const QString&)> console;         // empty: standard output
    };

    ConfigService();
    explicit ConfigService(Sources sources);

    // Reads the first copy found (executable folder, working directory, packed resource) and sets both
    // limits, clamped. Fails with the error to show on the configuration-error screen: MessageError,
    // YamlSyntaxError, or the FileSystemError of a copy that exists but cannot be read. A copy that
    // exists but fails is never skipped in favour of the next place.
    QCoro::Task<> init();

    // Parses the text of config.yaml and sets both limits. Both keys must be present before either
    // value is examined. Throws MessageError or YamlSyntaxError; a value that is not an integer throws
    // a MessageError that starts with "配置文件读取失败：".
    void applyText(const QString& text);

    qint64 maxFileCount = AppDefaults::maxFileCount.fallback;
    qint64 batchPageLimit = AppDefaults::batchPageLimit.fallback;

private:
    QCoro::Task<QString> _loadText();
    void _applyValues(const QString& text);
    qint64 _clamped(const QString& key, qint64 value, const AppDefaults::ConfigRange& range) const;
    void _print(const QString& line) const;

    Sources _sources;
};

} // namespace tessavo

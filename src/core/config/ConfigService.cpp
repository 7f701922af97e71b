#include "config/ConfigService.h"

#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "protocol/MessageError.h"

#include "config/YamlDocument.h"
#include "config/YamlErrors.h"
#include <QCoroFuture>

#include <QCoreApplication>
#include <QDir>

namespace tessavo {

namespace {

const QString maxFileCountKey = QStringLiteral("max_file_count");
const QString batchPageLimitKey = QStringLiteral("batch_page_limit");

} // namespace

ConfigService::ConfigService()
    : ConfigService(Sources{}) {}

ConfigService::ConfigService(Sources sources)
    : _sources(std::move(sources)) {}

void ConfigService::_print(const QString& line) const {
    if (_sources.console)
        _sources.console(line);
    else
        writeConsoleLine(stdout, line);
}

QCoro::Task<QString> ConfigService::_loadText() {
    const QString exeDir =
        _sources.executableDir.isEmpty() ? QCoreApplication::applicationDirPath() : _sources.executableDir;
    const QString exeCopy = QDir::toNativeSeparators(QDir(exeDir).filePath(QStringLiteral("config.yaml")));

    // A copy that exists but cannot be read ends init here: silently falling back to another copy
    // would run with settings the user did not write.
    if (co_await FileSystem::isFile(exeCopy)) {
        QString text = co_await FileSystem::readText(exeCopy);
        _print(QStringLiteral("Loading config from executable directory: ") + exeCopy);
        co_return text;
    }
    if (co_await FileSystem::isFile(_sources.workingCopy)) {
        QString text = co_await FileSystem::readText(_sources.workingCopy);
        _print(QStringLiteral("Loading config from CWD: ") + _sources.workingCopy);
        co_return text;
    }
    try {
        QString text = co_await FileSystem::readResourceText(_sources.resourceKey);
        _print(QStringLiteral("Loading config from bundled asset"));
        co_return text;
    } catch (...) {
        _print(QStringLiteral("Failed to load bundled config: ") + errorText(std::current_exception()));
    }
    co_return QString();
}

QCoro::Task<> ConfigService::init() {
    const QString text = co_await _loadText();
    if (text.isNull())
        throw MessageError(QStringLiteral(
            "配置文件 config.yaml 未找到！\n请确保 config.yaml 文件存在于程序目录中或已打包进应用。"));
    applyText(text);
}

void ConfigService::applyText(const QString& text) {
    try {
        _applyValues(text);
    } catch (const MessageError&) {
        throw;
    } catch (const YamlSyntaxError&) {
        throw;
    } catch (...) {
        throw MessageError(QStringLiteral("配置文件读取失败：") + errorText(std::current_exception()));
    }
}

qint64 ConfigService::_clamped(const QString& key, qint64 value,
                               const AppDefaults::ConfigRange& range) const {
    const qint64 min = range.min;
    const qint64 max = range.max;
    // A value on a bound is used as it is, without a line.
    if (value < min) {
        _print(QStringLiteral("Config: %1 clamped to minimum %2").arg(key).arg(min));
        return min;
    }
    if (value > max) {
        _print(QStringLiteral("Config: %1 clamped to maximum %2").arg(key).arg(max));
        return max;
    }
    return value;
}

void ConfigService::_applyValues(const QString& text) {
    const YamlDocument document = YamlDocument::parse(text);
    const std::optional<YamlNode> root = document.root();
    // Both keys must be present before either value is looked at.
    if (!root || !root->isMapping() || !root->value(maxFileCountKey))
        throw MessageError(QStringLiteral("配置文件格式错误：缺少 max_file_count 字段"));
    if (!root->value(batchPageLimitKey))
        throw MessageError(QStringLiteral("配置文件格式错误：缺少 batch_page_limit 字段"));

    maxFileCount =
        _clamped(maxFileCountKey, root->value(maxFileCountKey)->toInt64(), AppDefaults::maxFileCount);
    _print(QStringLiteral("Config loaded: max_file_count = ") + QString::number(maxFileCount));
    batchPageLimit =
        _clamped(batchPageLimitKey, root->value(batchPageLimitKey)->toInt64(), AppDefaults::batchPageLimit);
    _print(QStringLiteral("Config loaded: batch_page_limit = ") + QString::number(batchPageLimit));
}

} // namespace tessavo

#pragma once

#include "protocol/AppError.h"

namespace tessavo {

// A file, or a run, that would place more pages than PageLimits allows. The text is the interface's:
// it names the file and both counts.
class PageLimitError : public AppErrorBase<PageLimitError> {
public:
    enum class Scope { File, Run };
    PageLimitError(Scope scope, QString name, qint64 pages, qint64 limit)
        : _scope(scope)
        , _name(std::move(name))
        , _pages(pages)
        , _limit(limit) {}

    QString text() const override {
        if (_scope == Scope::File)
            return QStringLiteral("页数超出上限: %1 共 %2 页，每个文件最多逐页打印 %3 页")
                .arg(_name)
                .arg(_pages)
                .arg(_limit);
        return QStringLiteral("页数超出上限: 加上 %1 本次共 %2 页，一次最多打印 %3 页")
            .arg(_name)
            .arg(_pages)
            .arg(_limit);
    }

private:
    Scope _scope;
    QString _name;
    qint64 _pages;
    qint64 _limit;
};

} // namespace tessavo

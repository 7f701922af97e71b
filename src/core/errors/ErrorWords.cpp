#include "errors/ErrorWords.h"

#include "errors/PageLimitError.h"
#include "protocol/MessageError.h"
#include "protocol/PdfError.h"

namespace tessavo {

QString causeWords(PdfCause cause) {
    switch (cause) {
    case PdfCause::Damaged:
        return QStringLiteral("不是 PDF 文件，或文件已损坏");
    case PdfCause::NotPdf:
        return QStringLiteral("不是 PDF 文件");
    case PdfCause::Password:
        return QStringLiteral("文件有密码保护");
    case PdfCause::Encrypted:
        return QStringLiteral("文件已加密");
    case PdfCause::Incomplete:
        return QStringLiteral("文件不完整");
    case PdfCause::Missing:
        return QStringLiteral("文件不存在或无法打开");
    case PdfCause::ReadFailed:
        return QStringLiteral("读取文件时出错");
    case PdfCause::NotRegularFile:
        return QStringLiteral("不是普通文件（可能是管道或设备）");
    case PdfCause::TooLarge:
        return QStringLiteral("文件过大");
    case PdfCause::NoPages:
        return QStringLiteral("文件没有页面");
    case PdfCause::NoSuchPage:
        return QStringLiteral("找不到要打印的页面");
    case PdfCause::PageTooLarge:
        return QStringLiteral("页面过大，无法渲染");
    case PdfCause::PageEmpty:
        return QStringLiteral("页面没有可见内容");
    case PdfCause::VectorUnreadable:
        return QStringLiteral("无法按矢量读取页面");
    case PdfCause::VectorUndrawable:
        return QStringLiteral("按矢量读取的页面无法绘制");
    case PdfCause::FormDrawsItself:
        return QStringLiteral("页面中的图形引用自身，文件可能有害");
    case PdfCause::FormsNestTooDeep:
        return QStringLiteral("页面中的图形嵌套过深，文件可能有害");
    case PdfCause::Inflates:
        return QStringLiteral("页面数据解压后过大，文件可能有害");
    case PdfCause::Changed:
        return QStringLiteral("读取时文件发生了变化");
    case PdfCause::TimeLimit:
        return QStringLiteral("处理超时，文件可能有问题");
    case PdfCause::MemoryLimit:
        return QStringLiteral("处理时占用内存过多，文件可能有问题");
    case PdfCause::WorkerCrash:
        return QStringLiteral("PDF 引擎处理此文件时意外退出");
    case PdfCause::OfdDamaged:
        return QStringLiteral("OFD 文件已损坏或无法读取");
    case PdfCause::ArchiveUnsafe:
        return QStringLiteral("OFD 文件的压缩包条目异常，文件可能有害");
    case PdfCause::ArchiveInflates:
        return QStringLiteral("OFD 文件解压后过大，文件可能有害");
    case PdfCause::ImageUnreadable:
        return QStringLiteral("图片无法读取（格式不支持或已损坏）");
    case PdfCause::ImageTooLarge:
        return QStringLiteral("图片尺寸过大，文件可能有害");
    case PdfCause::WorkerUnavailable:
        break;
    }
    return {};
}

QString errorCauseWords(const std::exception_ptr& error) {
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const PdfError& e) {
        return causeWords(e.cause());
    } catch (const PageLimitError&) {
        return QStringLiteral("页数过多");
    } catch (const MessageError& e) {
        return errorCauseWords(e.cause());
    } catch (...) {
    }
    return {};
}

QString errorWords(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const PdfError& e) {
        const QString words = causeWords(e.cause());
        if (!words.isEmpty()) {
            const QString name = e.path().mid(e.path().lastIndexOf(QLatin1Char('/')) + 1);
            return QStringLiteral("无法读取 %1：%2").arg(name, words);
        }
    } catch (const MessageError& e) {
        if (e.cause())
            return errorWords(e.cause());
    } catch (...) {
    }
    // Errors whose text is already the interface's (page limits, history, preferences) or has no words.
    return errorText(error);
}

} // namespace tessavo

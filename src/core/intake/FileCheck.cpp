#include "intake/FileCheck.h"

#include "engine/PageLimits.h"
#include "engine/PdfPageSizeInfo.h"
#include "engine/RenderSize.h"
#include "errors/PageLimitError.h"
#include "errors/PdfError.h"

#include <array>
#include <utility>

namespace tessavo {

namespace {

FileCheck unreadable(const QString& errorText) {
    FileCheck check;
    check.verdict = FileCheck::Verdict::Unreadable;
    check.reason = unreadableReason(errorText);
    check.detail = errorText;
    return check;
}

} // namespace

FileCheck FileCheck::of(const FileMeasurement& measurement, const QString& path,
                        const SheetOptions& options) {
    if (!measurement.done)
        return {};
    if (!measurement.error.isEmpty())
        return unreadable(measurement.error);
    const qsizetype pages = measurement.pageSizes.size();
    if (pages == 0)
        return unreadable(PdfError(QStringLiteral("the document has no pages"), path).text());
    FileCheck check;
    check.pageCount = pages;
    if (pages > 1 && options.multiPage == MultiPageMode::Skip) {
        check.verdict = Verdict::MultiPage;
        return check;
    }
    if (pages > PageLimits::perFile) {
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        return unreadable(
            PageLimitError(PageLimitError::Scope::File, name, pages, PageLimits::perFile).text());
    }
    if (options.mode == SheetMode::Vector && !measurement.vectorError.isEmpty())
        return unreadable(measurement.vectorError);
    for (qsizetype page = 0; page < pages; ++page) {
        const QSizeF size = measurement.pageSizes[page];
        if (options.mode == SheetMode::Raster) {
            const QSize pixels = RenderSize::of(size);
            if (!RenderSize::accepted(pixels))
                return unreadable(PdfError(RenderSize::refusal(int(page), pixels), path).text());
        }
        if (isSmallInvoice(PdfPageSizeInfo(size.width(), size.height(), pages)))
            ++check.smallPages;
        else
            ++check.largePages;
    }
    if (pages > 1)
        check.verdict = Verdict::EachPage;
    else
        check.verdict = check.smallPages == 1 ? Verdict::Small : Verdict::Large;
    return check;
}

QString FileCheck::tag() const {
    switch (verdict) {
    case Verdict::Checking:
        return QStringLiteral("检查中…");
    case Verdict::Small:
        return QStringLiteral("拼版");
    case Verdict::Large:
        return QStringLiteral("整页");
    case Verdict::MultiPage:
        return QStringLiteral("多页，跳过");
    case Verdict::EachPage:
        return QStringLiteral("多页，逐页");
    case Verdict::Unreadable:
        return QStringLiteral("无法读取");
    }
    return {};
}

QString FileCheck::description() const {
    switch (verdict) {
    case Verdict::Checking:
        return QStringLiteral("正在检查此文件…");
    case Verdict::Small:
        return QStringLiteral("小发票：与另一张小发票合印在一张 A4 纸上");
    case Verdict::Large:
        return QStringLiteral("大发票：单独打印在一张 A4 纸上");
    case Verdict::MultiPage:
        return QStringLiteral("共 %1 页，不是单页发票：打印时将跳过").arg(pageCount);
    case Verdict::EachPage:
        return QStringLiteral("共 %1 页：每页作为一张发票打印（%2 页拼版，%3 页整页）")
            .arg(pageCount)
            .arg(smallPages)
            .arg(largePages);
    case Verdict::Unreadable:
        return QStringLiteral("无法读取：") + reason + QStringLiteral("\n") + detail;
    }
    return {};
}

QString unreadableReason(const QString& errorText) {
    // The causes the workers and their pool give, by a phrase that only that cause uses.
    static const std::array<std::pair<QStringView, const char16_t*>, 16> causes{{
        {QStringView(u"password-protected"), u"文件有密码保护"},
        {QStringView(u"encrypted"), u"文件已加密"},
        {QStringView(u"not a PDF file"), u"不是 PDF 文件，或文件已损坏"},
        {QStringView(u"cannot open the file"), u"文件不存在或无法打开"},
        {QStringView(u"could not be read completely"), u"文件不完整"},
        {QStringView(u"the file is larger than"), u"文件过大"},
        {QStringView(u"took longer than"), u"处理超时，文件可能有问题"},
        {QStringView(u"of memory"), u"处理时占用内存过多，文件可能有问题"},
        {QStringView(u"has no pages"), u"文件没有页面"},
        {QStringView(u"too large to render"), u"页面过大，无法渲染"},
        {QStringView(u"stopped unexpectedly"), u"PDF 引擎处理此文件时意外退出"},
        {QStringView(u"页数超出上限"), u"页数过多"},
        {QStringView(u"not a regular file"), u"不是普通文件（可能是管道或设备）"},
        {QStringView(u"draws itself"), u"页面中的图形引用自身，文件可能有害"},
        {QStringView(u"nest more than"), u"页面中的图形嵌套过深，文件可能有害"},
        {QStringView(u"inflates to more than"), u"页面数据解压后过大，文件可能有害"},
    }};
    for (const auto& [phrase, reason] : causes) {
        if (errorText.contains(phrase))
            return QString::fromUtf16(reason);
    }
    return QStringLiteral("无法打开此 PDF 文件");
}

} // namespace tessavo

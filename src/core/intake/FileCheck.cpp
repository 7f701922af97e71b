/*
 * Turns the workers' measurement of a queued file and the run's sheet options into a verdict, page
 * counts and display text. The checks in of() run in a fixed order and the first that applies
 * decides; failures go through unreadable(), which fills the reason and detail that description()
 * prints. The result depends on the options, so changed options need a new call of of().
 */
#include "intake/FileCheck.h"

#include "engine/PageLimits.h"
#include "engine/PdfPageSizeInfo.h"
#include "errors/ErrorWords.h"
#include "errors/PageLimitError.h"
#include "protocol/PdfError.h"
#include "protocol/RenderSize.h"

namespace tessavo {

namespace {

// `text`: the error as the log shows it, when only that is known.
FileCheck unreadable(const std::exception_ptr& failure, const QString& text = {}) {
    FileCheck check;
    check.verdict = FileCheck::Verdict::Unreadable;
    check.reason = errorCauseWords(failure);
    // Keeps the tooltip's reason from being blank when the error has no cause words.
    if (check.reason.isEmpty())
        check.reason = QStringLiteral("无法打开此 PDF 文件");
    // The exception wins; the text serves only when no exception was kept.
    check.detail = failure ? errorText(failure) : text;
    return check;
}

// The inner call passes an exception_ptr, for which overload resolution prefers the non-template
// function above, so this does not recurse.
template <typename Error>
FileCheck unreadable(const Error& error) {
    return unreadable(std::make_exception_ptr(error));
}

} // namespace

FileCheck FileCheck::of(const FileMeasurement& measurement, const QString& path,
                        const SheetOptions& options) {
    if (!measurement.done)
        return {};
    if (measurement.failure || !measurement.error.isEmpty())
        return unreadable(measurement.failure, measurement.error);
    const qsizetype pages = measurement.pageSizes.size();
    if (pages == 0)
        return unreadable(PdfError(PdfCause::NoPages, QStringLiteral("the document has no pages"), path));
    FileCheck check;
    check.pageCount = pages;
    // Comes before the page limit and the vector failure: a skipped file is never placed, so
    // neither may turn it unreadable.
    if (pages > 1 && options.multiPage == MultiPageMode::Skip) {
        check.verdict = Verdict::MultiPage;
        return check;
    }
    if (pages > PageLimits::perFile) {
        // Without a slash lastIndexOf gives -1, and mid(0) keeps the whole path.
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        return unreadable(PageLimitError(PageLimitError::Scope::File, name, pages, PageLimits::perFile));
    }
    if (options.mode == SheetMode::Vector &&
        (measurement.vectorFailure || !measurement.vectorError.isEmpty()))
        return unreadable(measurement.vectorFailure, measurement.vectorError);
    // One refused page decides for the whole file: the early return discards the sizes and counts
    // gathered so far.
    for (qsizetype page = 0; page < pages; ++page) {
        const QSizeF size = measurement.pageSizes[page];
        if (options.mode == SheetMode::Raster) {
            const QSize pixels = RenderSize::of(size);
            if (!RenderSize::accepted(pixels))
                return unreadable(
                    PdfError(PdfCause::PageTooLarge, RenderSize::refusal(int(page), pixels), path));
        }
        check.placedSizes.append(size);
        if (isSmallInvoice(PdfPageSizeInfo(size.width(), size.height(), pages)))
            ++check.smallPages;
        else
            ++check.largePages;
    }
    // Three pages, two of them small, give EachPage with smallPages 2 and largePages 1. With a
    // single page exactly one counter is 1, so smallPages alone decides.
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

} // namespace tessavo

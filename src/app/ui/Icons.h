#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QString>

namespace tessavo {

// The application's icons, drawn from vector sources so that they stay crisp at any display scaling.
enum class Icon {
    Print,
    Settings,
    Eye,
    EyeOff,
    Info,
    AddFile,
    AddFolder,
    PdfDocument,
    Bin,
    ClearAll,
    FolderOpen,
    Preview,
    Close,
    Back,
    // The About screen's features.
    Batch,
    Sparkles,
    CompactView,
    DragHandle,
    History,
    // The preview's page navigation and zoom.
    PreviousPage,
    NextPage,
    ZoomIn,
    ZoomOut,
    // The claim's summary (汇总表).
    Summary,
    // Rows of OFD files and of photos and scans (PDF rows show PdfDocument).
    OfdDocument,
    Picture,
};

// The icon drawn in `color`; an invalid colour uses the application palette's text colour at the time the
// icon is drawn. The disabled look is the same shape faded, so a disabled button needs no second icon.
QIcon makeIcon(Icon icon, const QColor& color = {});

// The resource path of the icon's SVG source.
QString iconSource(Icon icon);

// Every icon, in the order of the enum.
QList<Icon> allIcons();

} // namespace tessavo

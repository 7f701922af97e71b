#pragma once

#include <QColor>
#include <QIcon>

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
};

// The icon drawn in `color`; an invalid colour uses the palette's text colour.
QIcon makeIcon(Icon icon, const QColor& color = {});

} // namespace tessavo

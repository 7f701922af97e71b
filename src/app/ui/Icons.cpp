#include "ui/Icons.h"

#include "ui/SvgIconEngine.h"

// Resources of a static library are registered by hand; the linker would otherwise drop them.
static void registerIconResources() {
    Q_INIT_RESOURCE(icons);
}

namespace tessavo {

QString iconSource(Icon icon) {
    static const bool registered = (registerIconResources(), true);
    Q_UNUSED(registered);
    const char* file = "";
    // No default: a new icon without a source is a compile error (-Wswitch).
    switch (icon) {
    case Icon::Print:
        file = "print";
        break;
    case Icon::Settings:
        file = "settings";
        break;
    case Icon::Eye:
        file = "eye";
        break;
    case Icon::EyeOff:
        file = "eye_off";
        break;
    case Icon::Info:
        file = "info";
        break;
    case Icon::AddFile:
        file = "add_file";
        break;
    case Icon::AddFolder:
        file = "add_folder";
        break;
    case Icon::PdfDocument:
        file = "pdf_document";
        break;
    case Icon::Bin:
        file = "bin";
        break;
    case Icon::ClearAll:
        file = "clear_all";
        break;
    case Icon::FolderOpen:
        file = "folder_open";
        break;
    case Icon::Preview:
        file = "preview";
        break;
    case Icon::Close:
        file = "close";
        break;
    case Icon::Back:
        file = "back";
        break;
    case Icon::Batch:
        file = "batch";
        break;
    case Icon::Sparkles:
        file = "sparkles";
        break;
    case Icon::CompactView:
        file = "compact_view";
        break;
    case Icon::DragHandle:
        file = "drag_handle";
        break;
    case Icon::History:
        file = "history";
        break;
    case Icon::PreviousPage:
        file = "previous_page";
        break;
    case Icon::NextPage:
        file = "next_page";
        break;
    case Icon::ZoomIn:
        file = "zoom_in";
        break;
    case Icon::ZoomOut:
        file = "zoom_out";
        break;
    case Icon::Summary:
        file = "summary";
        break;
    case Icon::OfdDocument:
        file = "ofd_document";
        break;
    case Icon::Picture:
        file = "picture";
        break;
    }
    return QStringLiteral(":/icons/%1.svg").arg(QLatin1String(file));
}

// Picture is the enum's last value.
QList<Icon> allIcons() {
    QList<Icon> icons;
    for (int value = 0; value <= static_cast<int>(Icon::Picture); ++value)
        icons << static_cast<Icon>(value);
    return icons;
}

QIcon makeIcon(Icon icon, const QColor& color) {
    return QIcon(new SvgIconEngine(iconSource(icon), color));
}

} // namespace tessavo

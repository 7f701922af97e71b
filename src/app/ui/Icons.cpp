#include "ui/Icons.h"

#include <QApplication>
#include <QStyle>

namespace tessavo {

// Stand-ins from the style until the vector set is packed.
QIcon makeIcon(Icon icon, const QColor&) {
    QStyle* style = QApplication::style();
    switch (icon) {
    case Icon::Print:
        return style->standardIcon(QStyle::SP_DialogApplyButton);
    case Icon::Settings:
        return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    case Icon::Eye:
        return style->standardIcon(QStyle::SP_DialogYesButton);
    case Icon::EyeOff:
        return style->standardIcon(QStyle::SP_DialogNoButton);
    case Icon::Info:
        return style->standardIcon(QStyle::SP_MessageBoxInformation);
    case Icon::AddFile:
        return style->standardIcon(QStyle::SP_FileIcon);
    case Icon::AddFolder:
        return style->standardIcon(QStyle::SP_FileDialogNewFolder);
    case Icon::PdfDocument:
        return style->standardIcon(QStyle::SP_FileIcon);
    case Icon::Bin:
        return style->standardIcon(QStyle::SP_TrashIcon);
    case Icon::ClearAll:
        return style->standardIcon(QStyle::SP_DialogResetButton);
    case Icon::FolderOpen:
        return style->standardIcon(QStyle::SP_DirOpenIcon);
    case Icon::Preview:
        return style->standardIcon(QStyle::SP_FileDialogContentsView);
    case Icon::Close:
        return style->standardIcon(QStyle::SP_DialogCloseButton);
    case Icon::Back:
        return style->standardIcon(QStyle::SP_ArrowBack);
    default:
        return style->standardIcon(QStyle::SP_FileIcon);
    }
}

} // namespace tessavo

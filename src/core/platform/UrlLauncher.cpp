#include "platform/UrlLauncher.h"

#include <QDesktopServices>

namespace tessavo {

QFuture<bool> DesktopUrlLauncher::openUrl(const QUrl& url) {
    // QDesktopServices answers at once: it hands the address to the desktop's opener and reports whether
    // one took it.
    return QtFuture::makeReadyFuture(QDesktopServices::openUrl(url));
}

} // namespace tessavo

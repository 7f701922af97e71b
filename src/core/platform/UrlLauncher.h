#pragma once

#include <QFuture>
#include <QUrl>

namespace tessavo {

// Opens a file or web address with the system's default application for it.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // Completes with false when the system has no application for it or refuses; may fail with an AppError.
    virtual QFuture<bool> openUrl(const QUrl& url) = 0;
};

// The desktop's own opener (QDesktopServices). Call on the UI thread.
class DesktopUrlLauncher : public UrlLauncher {
public:
    QFuture<bool> openUrl(const QUrl& url) override;
};

} // namespace tessavo

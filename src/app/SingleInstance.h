#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>

class QLocalServer;
class QLocalSocket;

namespace tessavo {

// One window per user. The first `tessavo` listens on a local socket of the user's own; a later one hands
// its paths to it (and so asks it to come to the front) and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // In the user's runtime folder where the system has one (XDG_RUNTIME_DIR on Linux: private to the
    // user, and a test's own when it sets the variable); elsewhere a name with the user's name in it.
    static QString defaultName();

    explicit SingleInstance(QString name = defaultName(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // Blocks until the listening window has confirmed that it has `paths` (true), or nothing listens, or
    // it does not answer within `timeout` (false). Empty `paths`: only bring it to the front.
    bool handOver(const QStringList& paths, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Starts listening. A socket left behind by a window that ended without closing it is replaced;
    // false when a live window holds the name (another start won the race), or the name cannot be used.
    // Two starts at the same moment on a name outside the runtime folder may both succeed; the later
    // one then gets the later starts' files.
    bool listen();

    const QString& name() const { return _name; }

signals:
    // A later start's paths, already absolute, in the order given.
    void pathsReceived(const QStringList& paths);

private:
    void _accept();
    void _read(QLocalSocket* socket);

    QString _name;
    QLocalServer* _server = nullptr;
};

} // namespace tessavo

#include "SingleInstance.h"

#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace tessavo {

namespace {

// Says what follows, so that a stray client (or a later version speaking another format) is dropped.
constexpr quint32 handOverMagic = 0x54535631; // "TSV1"
constexpr QDataStream::Version streamVersion = QDataStream::Qt_6_0;
// Far more than any command line; a client that sends more is not one of ours.
constexpr qint64 maxMessageBytes = 16 * 1024 * 1024;
constexpr char confirmation = 'K';

} // namespace

QString SingleInstance::defaultName() {
#if defined(Q_OS_UNIX)
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return QDir(runtime).filePath(QStringLiteral("tessavo.sock"));
    return QStringLiteral("tessavo-") + qEnvironmentVariable("USER");
#else
    // Windows: a named pipe, whose name is no path; the server restricts it to this user.
    return QStringLiteral("tessavo-") + qEnvironmentVariable("USERNAME");
#endif
}

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent)
    , _name(std::move(name)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::handOver(const QStringList& paths, std::chrono::milliseconds timeout) {
    const int ms = int(timeout.count());
    QLocalSocket socket;
    socket.connectToServer(_name);
    if (!socket.waitForConnected(ms))
        return false;
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out.setVersion(streamVersion);
    out << handOverMagic << paths;
    socket.write(message);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(ms))
            return false;
    }
    // The window answers once it has taken the paths: only then may this process end.
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(ms))
            return false;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == confirmation;
}

bool SingleInstance::listen() {
    if (!_server) {
        _server = new QLocalServer(this);
        // A name in the runtime folder is the user's alone already, and binding to it fails when it is
        // taken. Elsewhere Qt restricts the socket to this user, but then it binds in a folder of its own
        // and renames the socket into place, over any other: only the check below keeps a live window's.
        if (!QDir::isAbsolutePath(_name))
            _server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(_server, &QLocalServer::newConnection, this, &SingleInstance::_accept);
    }
    if (_server->isListening())
        return true;
    // A live window answers; the socket file of one that was killed does not, and is replaced.
    QLocalSocket probe;
    probe.connectToServer(_name);
    if (probe.waitForConnected(1000))
        return false;
    QLocalServer::removeServer(_name);
    return _server->listen(_name);
}

void SingleInstance::_accept() {
    while (QLocalSocket* socket = _server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { _read(socket); });
        _read(socket); // what arrived with the connection
    }
}

void SingleInstance::_read(QLocalSocket* socket) {
    if (socket->bytesAvailable() > maxMessageBytes) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    QDataStream in(socket);
    in.setVersion(streamVersion);
    in.startTransaction();
    quint32 magic = 0;
    QStringList paths;
    in >> magic;
    if (in.status() == QDataStream::Ok && magic != handOverMagic) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    in >> paths;
    if (!in.commitTransaction())
        return; // not all of it yet: the rest comes with a later readyRead
    emit pathsReceived(paths);
    socket->putChar(confirmation);
    socket->flush();
}

} // namespace tessavo

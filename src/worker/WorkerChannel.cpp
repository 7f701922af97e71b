#include "WorkerChannel.h"

#include "protocol/PdfWorkerCodec.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tessavo {

namespace {

bool readExactly(char* data, size_t size) {
    while (size > 0) {
        const size_t got = std::fread(data, 1, size, stdin);
        if (got == 0)
            return false;
        data += got;
        size -= got;
    }
    return true;
}

} // namespace

WorkerChannel::WorkerChannel() {
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);
    const int replies = _dup(_fileno(stdout));
    _dup2(_fileno(stderr), _fileno(stdout));
    _out = replies >= 0 ? _fdopen(replies, "wb") : nullptr;
#else
    const int replies = dup(STDOUT_FILENO);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    _out = replies >= 0 ? fdopen(replies, "wb") : nullptr;
#endif
}

WorkerChannel::~WorkerChannel() {
    if (_out)
        std::fclose(_out);
}

std::optional<QByteArray> WorkerChannel::read() {
    QByteArray header(PdfWorkerCodec::headerSize, Qt::Uninitialized);
    if (!readExactly(header.data(), size_t(header.size())))
        return std::nullopt;
    const qint64 size = PdfWorkerCodec::payloadSize(header);
    if (size < 0)
        return std::nullopt;
    QByteArray payload(qsizetype(size), Qt::Uninitialized);
    if (!readExactly(payload.data(), size_t(payload.size())))
        return std::nullopt;
    return payload;
}

bool WorkerChannel::write(const QByteArray& message) {
    if (!_out)
        return false;
    return std::fwrite(message.constData(), 1, size_t(message.size()), _out) == size_t(message.size()) &&
           std::fflush(_out) == 0;
}

} // namespace tessavo

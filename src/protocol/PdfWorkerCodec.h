#pragma once

#include "protocol/PdfWorkerReply.h"
#include "protocol/PdfWorkerRequest.h"

#include <QByteArray>

#include <optional>

namespace tessavo {

// The messages between the parent and its PDF workers. On the pipe each message is a 4-byte big-endian
// length and then that many bytes written with QDataStream at a fixed version, starting with the
// protocol's version, so that a worker from another build is told apart from a damaged message. A worker's
// first message, before any request, is an empty reply: it is ready.
class PdfWorkerCodec {
public:
    static constexpr int headerSize = 4;
    // The largest message either side accepts: a render to pixels of the largest page accepted
    // (40 million pixels at 4 bytes) and a little more.
    static constexpr qint64 maxPayloadSize = qint64(192) << 20;
    // The worker's exit code when an allocation failed: it ran into its memory limit.
    static constexpr int outOfMemoryExitCode = 86;

    // The whole message: header and payload.
    static QByteArray encode(const PdfWorkerRequest& request);
    static QByteArray encode(const PdfWorkerReply& reply);

    // The payload's length from a message header, or -1 when the header announces more than
    // maxPayloadSize.
    static qint64 payloadSize(const QByteArray& header);

    // A payload read back; nothing for one that is damaged, truncated or from another version.
    static std::optional<PdfWorkerRequest> decodeRequest(const QByteArray& payload);
    static std::optional<PdfWorkerReply> decodeReply(const QByteArray& payload);
};

} // namespace tessavo

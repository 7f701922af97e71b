#pragma once

#include <QByteArray>

#include <cstdio>
#include <optional>

namespace tessavo {

// The worker's end of the pipes: requests arrive on standard input, replies leave on what was standard
// output. Standard output itself is pointed at standard error, so that nothing a library prints can
// slip into a reply.
class WorkerChannel {
public:
    WorkerChannel();
    ~WorkerChannel();
    WorkerChannel(const WorkerChannel&) = delete;
    WorkerChannel& operator=(const WorkerChannel&) = delete;

    // The next request's payload, or nothing once the parent has closed the pipe (or sent a header
    // announcing more than any request can be).
    std::optional<QByteArray> read();
    // A whole message (header included); false when the parent is gone.
    bool write(const QByteArray& message);

private:
    std::FILE* _out = nullptr;
};

} // namespace tessavo

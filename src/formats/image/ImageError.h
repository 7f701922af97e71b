#pragma once

#include <QString>

#include <stdexcept>

namespace tessavo::image {

// Why a photo or scan could not be decoded. The worker hands the cause on; words are chosen at the interface.
enum class ImageErrorCause {
    UnknownFormat, // not a picture any installed image plugin reads
    TooLarge,      // more pixels than the cap, or more memory than the allocation limit
    Truncated,     // the file ends before its picture does
    Damaged,       // the decoder gave up
};

class ImageError : public std::runtime_error {
public:
    ImageError(ImageErrorCause cause, const QString& detail);
    ImageErrorCause cause() const { return _cause; }

private:
    ImageErrorCause _cause;
};

} // namespace tessavo::image

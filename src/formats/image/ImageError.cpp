/*
 * Stores the cause beside the detail, which what() returns as UTF-8.
 */
#include "image/ImageError.h"

namespace tessavo::image {

ImageError::ImageError(ImageErrorCause cause, const QString& detail)
    : std::runtime_error(detail.toStdString())
    , _cause(cause) {}

} // namespace tessavo::image

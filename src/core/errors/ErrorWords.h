#pragma once

#include "protocol/PdfCause.h"

#include <QString>

#include <exception>

namespace tessavo {

// The interface's words for why a file cannot be read ("文件有密码保护"): what a person deciding
// whether to remove the file needs to know. Empty for a cause that is not the file's (the workers were
// shut down).
QString causeWords(PdfCause cause);

// The words of a caught error's cause, for a row or a preview: a PDF error's cause, a page limit, the
// cause a program error carries. Empty for errors without words.
QString errorCauseWords(const std::exception_ptr& error);

// A caught error for the status line, in the interface's language ("无法读取 a.pdf：文件有密码保护");
// an error without words gives its text (errorText).
QString errorWords(const std::exception_ptr& error);

} // namespace tessavo

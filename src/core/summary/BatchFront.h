#pragma once

#include <QByteArray>

namespace tessavo {

// Puts the pages of one PDF of ours (the summary sheet) in front of a batch's sheets, in one document:
// the batch's pages keep their order and their content as they were written.
class BatchFront {
public:
    // The pages of `front`, then those of `batch`. Both are this program's own output; a file a user gave
    // is never read here. Throws MessageError when qpdf cannot read either or write the result.
    static QByteArray prepend(const QByteArray& front, const QByteArray& batch);
    // The pages of a PDF of ours; 0 when qpdf cannot read it.
    static int pageCount(const QByteArray& pdf);
};

} // namespace tessavo

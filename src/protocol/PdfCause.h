#pragma once

#include <QtGlobal>

namespace tessavo {

// Why a PDF could not be opened, measured, rendered or read as vectors. It travels from the worker to
// the interface as this number, so that the words shown to people are chosen at the edge and nothing
// reads an error's English text to learn what went wrong. New causes go at the end: the number is on
// the wire between a parent and its workers.
enum class PdfCause : quint8 {
    Damaged = 0,            // the PDF engine cannot parse it
    NotPdf = 1,             // no PDF header near the start: another kind of file named .pdf
    Password = 2,           // needs a password to open
    Encrypted = 3,          // encrypted with a scheme the PDF engine does not know
    Incomplete = 4,         // cut short: the file ends before its data does
    Missing = 5,            // missing, or not readable by this user
    ReadFailed = 6,         // the system failed while reading it
    NotRegularFile = 7,     // a FIFO, device or socket where a file should be
    TooLarge = 8,           // larger than the workers' file-size limit
    NoPages = 9,            // opens, but has no page
    NoSuchPage = 10,        // the page asked for is not in it
    PageTooLarge = 11,      // a page too large to render at the sheets' scale
    PageEmpty = 12,         // a page whose visible area is empty
    VectorUnreadable = 13,  // qpdf cannot read it (the page can still go on its sheet as a render)
    VectorUndrawable = 14,  // the PDF engine cannot draw the page that qpdf read
    FormDrawsItself = 15,   // hostile: a form of the page draws itself
    FormsNestTooDeep = 16,  // hostile: the page's forms nest beyond the limit
    Inflates = 17,          // hostile: a stream inflates beyond the limit
    Changed = 18,           // the file changed while a run was reading it
    TimeLimit = 19,         // its worker overran the time limit
    MemoryLimit = 20,       // its worker overran the memory limit
    WorkerCrash = 21,       // its worker died, or answered with a message that cannot be read
    WorkerUnavailable = 22, // no worker could start, or the workers were shut down: not the file's doing
    OfdDamaged = 23,        // an OFD whose container, XML, signature or pictures cannot be read
    ArchiveUnsafe = 24,     // hostile: an OFD's ZIP names entries outside itself, or holds too many
    ArchiveInflates = 25,   // hostile: an OFD's ZIP inflates beyond the limit (a ZIP bomb)
    ImageUnreadable = 26,   // a picture no installed image reader knows, or one it gives up on
    ImageTooLarge = 27,     // hostile: a picture of more pixels than the limit
};

// The largest value a message may carry.
inline constexpr PdfCause lastPdfCause = PdfCause::ImageTooLarge;

// A file refused as hostile, or one that broke a worker's limits, is dangerous to every reader: no other
// reading of it (a render in place of a page that qpdf cannot read) is tried.
constexpr bool isFinal(PdfCause cause) {
    switch (cause) {
    case PdfCause::NotRegularFile:
    case PdfCause::FormDrawsItself:
    case PdfCause::FormsNestTooDeep:
    case PdfCause::Inflates:
    case PdfCause::TimeLimit:
    case PdfCause::MemoryLimit:
    case PdfCause::WorkerCrash:
    case PdfCause::ArchiveUnsafe:
    case PdfCause::ArchiveInflates:
    case PdfCause::ImageTooLarge:
        return true;
    default:
        return false;
    }
}

} // namespace tessavo

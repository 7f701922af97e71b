#pragma once

#include <QtGlobal>

namespace tessavo::ofd {

// What one OFD file may cost the worker that reads it. Tests lower them to show a limit with small files.
struct OfdLimits {
    int maxEntries = 4096;
    qint64 maxEntryBytes = qint64(64) << 20;  // one inflated entry
    qint64 maxTotalBytes = qint64(256) << 20; // all inflated entries read from one file
    int maxXmlElements = 200000;              // in all the XML entries of one file together
    int maxXmlDepth = 128;
    int maxPages = 10000;
    qint64 maxImagePixels = qint64(64) << 20;  // one decoded image or seal picture
    double maxPageSideMm = 5000;               // a page box beyond this is refused
    qint64 maxRenderPixels = qint64(64) << 20; // one page drawn as a picture
    int maxNestedDocuments = 1;                // a seal whose picture is itself an OFD
};

} // namespace tessavo::ofd

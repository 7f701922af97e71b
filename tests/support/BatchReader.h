#pragma once

#include "engine/Box.h"

#include <QByteArray>
#include <QList>

namespace tessavo::testing {

// An image drawn on a page of a written batch, as qpdf reads it back.
struct PlacedImage {
    int pixelWidth = 0;
    int pixelHeight = 0;
    bool flate = false;    // /Filter /FlateDecode
    bool softMask = false; // /SMask: an 8-bit gray image of the same pixel size
    double pdfLeft = 0;    // the cm matrix as written, PDF coordinates (origin bottom-left)
    double pdfBottom = 0;
    Box box; // the same rectangle measured from the page's top-left corner
};

struct ReadPage {
    double width = 0;
    double height = 0;
    QList<PlacedImage> images;
};

struct ReadBatch {
    QList<ReadPage> pages;
    bool hasInfo = false;
};

// Parses a batch document with qpdf; throws std::exception if it is not a readable PDF.
ReadBatch readBatch(const QByteArray& pdf);

} // namespace tessavo::testing

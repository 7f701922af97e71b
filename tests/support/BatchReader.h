#pragma once

#include "geometry/Box.h"

#include <QByteArray>
#include <QList>

#include <vector>

namespace tessavo::testing {

// An image or a form XObject (a vector page) drawn on a page of a written batch, as qpdf reads it back.
struct PlacedImage {
    int pixelWidth = 0; // an image's
    int pixelHeight = 0;
    bool flate = false;    // /Filter /FlateDecode
    bool softMask = false; // /SMask: an 8-bit gray image of the same pixel size
    bool form = false;     // a form XObject rather than an image
    double pdfLeft = 0;    // the cm matrix as written, PDF coordinates (origin bottom-left)
    double pdfBottom = 0;
    std::vector<double> matrix;     // all six operands of that cm
    std::vector<double> formBBox;   // a form's /BBox, as written
    std::vector<double> formMatrix; // a form's /Matrix; the identity when it has none
    // What the XObject covers (the unit square of an image, a form's BBox through its /Matrix) through
    // the cm, measured from the page's top-left corner.
    Box box;
};

struct ReadPage {
    double width = 0;
    double height = 0;
    QList<PlacedImage> images;
    QByteArray content; // the page's content, decoded
};

struct ReadBatch {
    QList<ReadPage> pages;
    bool hasInfo = false;
};

// Parses a batch document with qpdf; throws std::exception if it is not a readable PDF.
ReadBatch readBatch(const QByteArray& pdf);

} // namespace tessavo::testing

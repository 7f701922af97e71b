#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>

namespace tessavo::testing {

// One page of a generated test PDF. Every page paints a red 40 x 40 pt square in its top-left corner
// and leaves the rest unpainted (transparent when rendered), so placement and transparency can be read
// back from renders.
struct TestPage {
    double width = 300;
    double height = 400;
    bool stamp = false;  // a green 60 x 60 pt Stamp annotation (appearance stream only) at the centre
    int rotate = 0;      // the page's own /Rotate
    QRectF cropBox = {}; // the page's /CropBox in PDF coordinates (origin bottom-left); none when null
    double userUnit = 0; // the page's /UserUnit; none when 0
};

enum class Protection { None, UserPassword };

// A complete PDF built with qpdf. An empty list gives a document without pages.
QByteArray makePdf(const QList<TestPage>& pages, Protection protection = Protection::None);

// A one-page invoice of page.width x page.height points: QPdfWriter writes `words` in an embedded font,
// a table, the red corner square and, twice, a half-transparent ring image; qpdf adds, in a second content
// stream, a red seal drawn with the Multiply blend mode over the words, and the rest of `page` (stamp,
// /Rotate, /CropBox, /UserUnit).
QByteArray makeInvoicePdf(const TestPage& page, const QString& words);

// Writes bytes to a file, failing the test (QFAIL-like abort) if it cannot.
void writeFile(const QString& path, const QByteArray& bytes);
// A whole file's bytes; empty when it cannot be read.
QByteArray readFile(const QString& path);

// Number of files under `folder` this process holds open; -1 where it cannot be counted.
int openFileCount(const QString& folder);

} // namespace tessavo::testing

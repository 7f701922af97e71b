#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace tessavo::testing {

// One page of a generated test PDF. Every page paints a red 40 x 40 pt square in its top-left corner
// and leaves the rest unpainted (transparent when rendered), so placement and transparency can be read
// back from renders.
struct TestPage {
    double width = 300;
    double height = 400;
    bool stamp = false; // a green 60 x 60 pt Stamp annotation (appearance stream only) at the centre
    int rotate = 0;     // the page's own /Rotate
};

enum class Protection { None, UserPassword };

// A complete PDF built with qpdf. An empty list gives a document without pages.
QByteArray makePdf(const QList<TestPage>& pages, Protection protection = Protection::None);

// Writes bytes to a file, failing the test (QFAIL-like abort) if it cannot.
void writeFile(const QString& path, const QByteArray& bytes);
// A whole file's bytes; empty when it cannot be read.
QByteArray readFile(const QString& path);

// Number of files under `folder` this process holds open; -1 where it cannot be counted.
int openFileCount(const QString& folder);

} // namespace tessavo::testing

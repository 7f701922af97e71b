#pragma once

#include <QString>

namespace tessavo {

// Where this build puts the PDF worker. Defined by each program that starts workers (a source the build
// generates and compiles into the executables), never by the core: the core's objects stay the same
// wherever the tree is built, and each program names the worker built with it.
struct PdfWorkerLocation {
    // Where the build made the worker: the last resort of a program run from the build tree.
    static QString buildProgram();
    // The install's folder of the worker seen from the programs' folder ("../libexec/tessavo"); empty
    // where the install puts it beside them.
    static QString installDir();
};

} // namespace tessavo

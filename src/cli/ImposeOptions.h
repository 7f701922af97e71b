#pragma once

#include "geometry/SheetOptions.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tessavo {

// What tessavo-impose was asked to do, read from its arguments.
struct ImposeOptions {
    QString outputDir = QStringLiteral(".");
    bool outputDirGiven = false;
    std::optional<qint64> batchSize;
    int copies = 1; // of every file, 1 to 9
    QStringList paths;
    bool help = false;
    bool print = false;
    QString printer; // empty: the default printer
    bool reprint = false;
    bool skipUnreadable = false;
    bool history = false;
    bool newHistory = false;
    bool list = false;   // list the invoices a run would place instead of placing them
    QString summaryPath; // where the summary of the invoices placed goes (.csv or .xlsx); empty: nowhere
    SheetOptions sheets;

    // `args` starts with the program's name. Returns what is wrong with them, in a few words for the
    // usage line; empty when they are fine. "--" ends the options: what follows is a path, even "-x".
    static QString parse(const QStringList& args, ImposeOptions& options);

    // The text --help prints; the man page is made from it.
    static const char* helpText();

    // The one line a usage error prints, naming the problem and where to read how to call the program.
    static QString usageLine(const QString& problem);
};

} // namespace tessavo

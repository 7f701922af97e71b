#include "CommandLine.h"

#include <QDir>

namespace tessavo {

CommandLine CommandLine::parse(const QStringList& args, const QString& workingDir) {
    CommandLine line;
    const QDir base(workingDir);
    bool onlyPaths = false;
    for (const QString& arg : args) {
        if (onlyPaths || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            line.paths.append(QDir::cleanPath(base.absoluteFilePath(arg)));
        } else if (arg == QLatin1String("--")) {
            onlyPaths = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            line.action = Action::Help;
            line.problem.clear();
            return line;
        } else if (arg == QLatin1String("--version")) {
            line.action = Action::Version;
            line.problem.clear();
            return line;
        } else if (line.action == Action::Run) {
            // Keep reading: a later --help still wins, as it does for tessavo-impose.
            line.action = Action::UsageError;
            line.problem = QStringLiteral("未知的选项 '%1'").arg(arg);
        }
    }
    return line;
}

QString CommandLine::helpText() {
    return QStringLiteral(
        "Usage: tessavo [FILE|FOLDER]...\n"
        "Opens the window and adds the PDF files among FILEs and FOLDERs (searched at any depth) to its\n"
        "list, as a drop would. When a window of this user is open already, the files go to that window\n"
        "instead, which comes to the front, and this command ends at once.\n"
        "\n"
        "  --help          show this text\n"
        "  --version       show the version\n"
        "  --              take every later argument as a path, even one starting with -\n"
        "\n"
        "Qt's own options (-platform NAME, -style NAME, ...) are taken as well.\n"
        "Exit status: 0 the window ran, or the files were handed to the open window; 2 usage error.\n");
}

QString CommandLine::versionText() {
    return QStringLiteral("tessavo " TESSAVO_VERSION "\n");
}

} // namespace tessavo

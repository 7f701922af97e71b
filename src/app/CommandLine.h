#pragma once

#include <QString>
#include <QStringList>

namespace tessavo {

// The window's command line: `tessavo [--help] [--version] [--] [FILE|FOLDER]...`, as the desktop's "open
// with" (Exec=tessavo %F) and a terminal give it.
class CommandLine {
public:
    enum class Action { Run, Help, Version, UsageError };

    Action action = Action::Run;
    // The paths as given, made absolute against the working directory of this process: a window that
    // runs elsewhere takes them as they are.
    QStringList paths;
    QString problem; // for UsageError

    // `args` without the program's name. Read before Qt has taken its own options (-platform NAME, ...)
    // only Help and Version count: those need no display. "--" ends the options; "-" alone is a path.
    static CommandLine parse(const QStringList& args, const QString& workingDir);

    static QString helpText();
    static QString versionText();
};

} // namespace tessavo

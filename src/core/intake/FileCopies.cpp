/*
 * Keeps copy counts within least and most, converts them to and from text, and repeats list
 * entries accordingly.
 */
#include "intake/FileCopies.h"

#include <algorithm>

namespace tessavo {

int FileCopies::bounded(int copies) {
    return std::clamp(copies, least, most);
}

QString FileCopies::label(int copies) {
    return copies > least ? QStringLiteral("×") + QString::number(bounded(copies)) : QString();
}

std::optional<int> FileCopies::fromText(const QString& text) {
    bool ok = false;
    const int copies = text.toInt(&ok);
    // Typed text is refused, not clamped: "12" gives nullopt, whereas bounded(12) gives 9.
    if (!ok || copies < least || copies > most)
        return std::nullopt;
    return copies;
}

QList<QueuedFilePtr> FileCopies::expand(const QList<QueuedFilePtr>& files,
                                        const std::function<int(const QueuedFilePtr&)>& copiesOf) {
    QList<QueuedFilePtr> expanded;
    expanded.reserve(files.size());
    for (const QueuedFilePtr& file : files) {
        // Counts of 2 and 0 for a and b give a, a, b: the bound keeps each file at least once.
        const int copies = copiesOf ? bounded(copiesOf(file)) : least;
        for (int i = 0; i < copies; ++i)
            expanded.append(file);
    }
    return expanded;
}

} // namespace tessavo

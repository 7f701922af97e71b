#pragma once

#include "intake/QueuedFile.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tessavo {

// How many of one invoice a run prints ("份数"). A copy is the same queued file once more, placed
// right after it: never a duplicate of it, and never a file of its own in the list.
class FileCopies {
public:
    static constexpr int least = 1;
    static constexpr int most = 9;

    // `copies` brought into least..most.
    static int bounded(int copies);
    // "×2"; empty for a single copy, which the row does not mark.
    static QString label(int copies);
    // A count as typed ("2"), when it is a whole number from least to most.
    static std::optional<int> fromText(const QString& text);
    // `files` with each file repeated as often as `copiesOf` says (bounded), its copies next to it.
    static QList<QueuedFilePtr> expand(const QList<QueuedFilePtr>& files,
                                       const std::function<int(const QueuedFilePtr&)>& copiesOf);
};

} // namespace tessavo

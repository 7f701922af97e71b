#pragma once

#include <QString>
#include <QStringView>

namespace tessavo {

// `text` with every character that could move the cursor, start a terminal sequence or reorder what is
// shown made visible, for a file name (or any outside text) written to the log, a terminal or an error
// excerpt: a C0 control becomes its control picture (line feed "␊", escape "␛"), DEL "␡", a C1 control
// "\x9b", a line or paragraph separator or a bidirectional override "\u202e". A tab stays a tab: it
// cannot forge a line, and an excerpt's marker line keeps its place with it. Applying it twice changes
// nothing more.
QString visibleText(QStringView text);

// Whether visibleText would change `text`.
bool hasHiddenControls(QStringView text);

} // namespace tessavo

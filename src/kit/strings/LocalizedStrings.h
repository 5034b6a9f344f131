#pragma once

#include <QHash>
#include <QString>

namespace kit {

// The text for a key of the localised-strings table, or the key itself when
// the table has no entry for it (so a missing text still shows something
// readable). The table is read once, from every ".strings" file under the
// ":/strings" resource folder, in the form
//     "key" = "text";
// with C-style comments, and the escapes \" \\ \n \t inside quotes.
QString localizedString(const QString &key);

// Parses one table in the form above into `table`, adding to what is there.
// Answers false, with a line number in `error`, on malformed input; pairs
// before the fault are kept.
bool parseStringsTable(const QString &text, QHash<QString, QString> *table, QString *error = nullptr);

} // namespace kit

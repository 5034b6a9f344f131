#pragma once

// A compact, stable text of a rendered table tree for golden comparisons:
// one line per table and cell with sizes and spans, the cell's text with line
// feeds as "\n", nested tables in braces with their float side, clear points
// with their side, attachments with the sizes the renderer gave them, marks
// for links, super- and subscript, and the resolved font (family, size,
// weight, slant) wherever it changes. Whatever the renderer decides shows, so
// a change in any of it changes the description.

#include "page/table/MQTableObject.h"

#include <QString>
#include <QVariantMap>

namespace pftest {
QString describeTable(const MQTableObject &table);
// One attachment character with its attributes: "[img 120x90 hspace=10]",
// "[hr 50% size=3]", "[clear=all]"; null when the attributes carry none.
QString describeAttachment(QChar character, const QVariantMap &attributes);
// Only the text, nested tables' cells included, as the words a reader sees.
QString renderedWords(const MQTableObject &table);
}

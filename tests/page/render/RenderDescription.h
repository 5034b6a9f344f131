#pragma once

// A compact, stable text of a rendered table tree for golden comparisons:
// one line per table and cell, the cell's text with line feeds as "\n",
// nested tables in braces, attachments as [img] and [hr], and marks for
// links, super- and subscript, bold and italic runs.

#include "page/table/MQTableObject.h"

#include <QString>

namespace pftest {
QString describeTable(const MQTableObject &table);
// Only the text, nested tables' cells included, as the words a reader sees.
QString renderedWords(const MQTableObject &table);
}

#pragma once

// Saving and restoring the panes of a split view in the split-configuration
// form that documents and the browser's saved state hold: pane index (0 for
// the first) to the pane's frame in the splitter's coordinates, and -1 to the
// splitter's own frame in its parent's; frames are written «{{x, y}, {w, h}}».

#include <QMap>
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <optional>

class QSplitter;

namespace MarlquistSplitExtensions {

using SplitConfiguration = QMap<int, QString>;

SplitConfiguration archivedConfiguration(const QSplitter *splitter);

// Gives every pane that has an entry its saved extent along the splitter's
// orientation (the height of panes stacked vertically), keeps the others, and
// lets the splitter share out its space again. The entry -1 is not applied.
void applyArchivedConfiguration(QSplitter *splitter, const SplitConfiguration &configuration);
// The same with the configuration as an archive gives it back: keys as
// decimal texts (or numbers), values as frame strings.
void applyArchivedConfiguration(QSplitter *splitter, const QVariantMap &configuration);
// Nothing for no configuration.
void applyArchivedConfiguration(QSplitter *splitter, const std::optional<SplitConfiguration> &configuration);

// The rectangle in the platform's text form «{{x, y}, {w, h}}», and back: the
// reading takes the first four numbers it finds, missing ones as 0, and
// answers nothing when the text holds no number.
QString stringFromRect(const QRectF &rect);
std::optional<QRectF> rectFromString(QStringView text);

} // namespace MarlquistSplitExtensions

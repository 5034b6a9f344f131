/*
 * Writes the frames of a splitter's panes as text and sets pane sizes from such text. Saving goes
 * through stringFromRect; applying reads the frames back with rectFromString and hands all sizes
 * to the splitter in one call. The overloads for a variant map and an optional only convert or
 * test their input before passing it to the typed one.
 */
#include "util/MarlquistSplitExtensions.h"

#include <QSplitter>

namespace MarlquistSplitExtensions {

namespace {

QString number(qreal value)
{
    // Up to twelve significant digits without trailing zeros, so 100.0 is written as 100.
    return QString::number(value, 'g', 12);
}

} // namespace

QString stringFromRect(const QRectF &rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(number(rect.x()), number(rect.y()), number(rect.width()), number(rect.height()));
}

std::optional<QRectF> rectFromString(QStringView text)
{
    qreal values[4] = {0, 0, 0, 0};
    int found = 0;
    qsizetype p = 0;
    while (p < text.size() && found < 4) {
        const QChar c = text.at(p);
        // A sign or point begins a number only when a digit or point follows, so a lone dash is
        // skipped.
        const bool starts = c.isDigit() || ((c == u'-' || c == u'+' || c == u'.') && p + 1 < text.size()
                                            && (text.at(p + 1).isDigit() || text.at(p + 1) == u'.'));
        if (!starts) {
            ++p;
            continue;
        }
        qsizetype end = p + 1;
        // A sign belongs to the number only right after an exponent letter: "1e-3" is one number,
        // while "10-20" reads as 10 and -20.
        while (end < text.size()
               && (text.at(end).isDigit() || text.at(end) == u'.' || text.at(end) == u'e' || text.at(end) == u'E'
                   || ((text.at(end) == u'-' || text.at(end) == u'+')
                       && (text.at(end - 1) == u'e' || text.at(end - 1) == u'E'))))
            ++end;
        bool ok = false;
        const qreal value = text.mid(p, end - p).toDouble(&ok);
        // A stretch that does not convert, such as "1.2.3", is passed over whole and takes none of
        // the four places.
        if (ok)
            values[found++] = value;
        p = end;
    }
    if (found == 0)
        return std::nullopt;
    return QRectF(values[0], values[1], values[2], values[3]);
}

SplitConfiguration archivedConfiguration(const QSplitter *splitter)
{
    SplitConfiguration configuration;
    if (!splitter)
        return configuration;
    for (int i = splitter->count() - 1; i >= 0; --i)
        configuration.insert(i, stringFromRect(splitter->widget(i)->geometry()));
    configuration.insert(-1, stringFromRect(splitter->geometry()));
    return configuration;
}

void applyArchivedConfiguration(QSplitter *splitter, const SplitConfiguration &configuration)
{
    if (!splitter)
        return;
    // Starting from the current sizes lets panes without an entry keep theirs. Entries past the
    // last pane are never looked up.
    QList<int> sizes = splitter->sizes();
    const bool vertical = splitter->orientation() == Qt::Vertical;
    for (int i = splitter->count() - 1; i >= 0; --i) {
        const auto entry = configuration.constFind(i);
        std::optional<QRectF> frame;
        if (entry != configuration.constEnd())
            frame = rectFromString(*entry);
        if (frame) {
            // For stacked panes "{{0, 0}, {300, 120.6}}" gives 121; a negative extent becomes 0.
            sizes[i] = qMax(0, qRound(vertical ? frame->height() : frame->width()));
        } else if (sizes[i] == 0 && !splitter->widget(i)->isHidden()) {
            // A splitter not laid out yet has no sizes: such a pane keeps
            // what it asks for instead of collapsing.
            const QSize hint = splitter->widget(i)->sizeHint();
            sizes[i] = qMax(0, vertical ? hint.height() : hint.width());
        }
    }
    splitter->setSizes(sizes);
}

void applyArchivedConfiguration(QSplitter *splitter, const QVariantMap &configuration)
{
    SplitConfiguration typed;
    for (auto it = configuration.constBegin(); it != configuration.constEnd(); ++it) {
        bool ok = false;
        // A key that is not a whole number is dropped. When two keys give the same index, as "02"
        // and "2" do, the later in key order wins.
        const int index = it.key().trimmed().toInt(&ok);
        if (ok)
            typed.insert(index, it.value().toString());
    }
    applyArchivedConfiguration(splitter, typed);
}

void applyArchivedConfiguration(QSplitter *splitter, const std::optional<SplitConfiguration> &configuration)
{
    if (configuration)
        applyArchivedConfiguration(splitter, *configuration);
}

} // namespace MarlquistSplitExtensions

#pragma once

// Fonts loaded from their files, so that text measurements in tests do not
// depend on what the machine's font configuration picks. A test that asks for
// a face that did not load fails loudly instead of measuring another font.

#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QString>
#include <QStringList>

namespace pftest {

// Loads the Liberation and DejaVu faces the tests use (once).
inline bool loadPinnedFonts()
{
    static const bool loaded = [] {
        const QStringList files = {
            QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"),
            QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"),
            QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"),
            QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf"),
            QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
        };
        bool all = true;
        for (const QString &file : files) {
            if (QFontDatabase::addApplicationFont(file) < 0) {
                ADD_FAILURE() << "cannot load the font file " << file.toStdString();
                all = false;
            }
        }
        return all;
    }();
    return loaded;
}

// A font of `family` at `points`, checked to be that family: a test measuring
// a substitute would pass or fail by accident.
inline QFont pinnedFont(const QString &family, qreal points, bool bold = false)
{
    loadPinnedFonts();
    QFont font(family);
    font.setPointSizeF(points);
    font.setBold(bold);
    const QFontInfo info(font);
    if (info.family() != family)
        ADD_FAILURE() << "asked for the font " << family.toStdString() << " but got "
                      << info.family().toStdString();
    return font;
}

inline QFont liberationSans(qreal points = 12.0) { return pinnedFont(QStringLiteral("Liberation Sans"), points); }
inline QFont liberationMono(qreal points = 12.0) { return pinnedFont(QStringLiteral("Liberation Mono"), points); }
inline QFont dejaVuSans(qreal points = 12.0) { return pinnedFont(QStringLiteral("DejaVu Sans"), points); }

} // namespace pftest

/*
 * Holds a font's size, colour and face, either as built-in values or as read from the user's
 * preferences.
 */
#include "page/MQASFontState.h"

#include "util/PFPreferences.h"

#include <QFontInfo>

MQASFontState::MQASFontState()
    : mFontColor(Qt::black),
      mFontFace(QStringLiteral("Helvetica"))
{
}

MQASFontState MQASFontState::initWithUserDefaults()
{
    MQASFontState state;
    const float size = PFPreferences::objectForKey(PFPrefsDefaultFontSize).toFloat();
    const QString name = PFPreferences::objectForKey(PFPrefsDefaultFontName).toString();
    // The size is kept as read, even when it is 0. The 12.0 below only stands in for it while
    // testing whether the font can be made, and a name that is empty or fails that test leaves a
    // null face, not Helvetica.
    state.mFontSize = size;
    state.mFontFace = (!name.isEmpty() && PFPreferences::canMakeFont(name, size > 0.0f ? size : 12.0)) ? name
                                                                                                       : QString();
    return state;
}

QString MQASFontState::description() const
{
    return QStringLiteral("fontSize(%1) \n fontColor(%2) \n fontFace(%3) \n")
        .arg(double(mFontSize), 0, 'f', 6)
        .arg(mFontColor.name(), mFontFace);
}

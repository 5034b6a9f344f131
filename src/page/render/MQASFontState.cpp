#include "page/render/MQASFontState.h"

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
    state.mFontSize = size;
    // Asking the font system is slow and every table cell makes a state: the
    // answer is kept per thread for the preference's value.
    thread_local QString cachedName;
    thread_local float cachedSize = -1.0f;
    thread_local bool cachedUsable = false;
    if (name != cachedName || size != cachedSize) {
        cachedName = name;
        cachedSize = size;
        cachedUsable = !name.isEmpty() && PFPreferences::canMakeFont(name, size > 0.0f ? size : 12.0);
    }
    state.mFontFace = cachedUsable ? name : QString();
    return state;
}

QString MQASFontState::description() const
{
    return QStringLiteral("fontSize(%1) \n fontColor(%2) \n fontFace(%3) \n")
        .arg(double(mFontSize), 0, 'f', 6)
        .arg(mFontColor.name(), mFontFace);
}

#include "dom/css/properties/CSSPropertyFamilies.h"

#include "dom/css/properties/background/CSSPropertyBackground.h"
#include "dom/css/properties/border/CSSPropertyBorder.h"
#include "dom/css/properties/fontandtext/CSSPropertyFont.h"
#include "dom/css/properties/fontandtext/CSSPropertyText.h"
#include "dom/css/properties/layout/CSSPropertyBoxLengths.h"
#include "dom/css/properties/layout/CSSPropertyDisplayPositioning.h"
#include "dom/css/properties/lists/CSSPropertyListStyle.h"

void registerCSSPropertyFamilyClasses()
{
    registerCSSBoxLengthPropertyClasses();
    registerCSSDisplayPositioningPropertyClasses();
    registerCSSBackgroundPropertyClasses();
    registerCSSFontPropertyClasses();
    registerCSSTextPropertyClasses();
    registerCSSListStylePropertyClasses();
    registerCSSBorderPropertyClasses();
}

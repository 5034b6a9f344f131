/*
 * Fills the CSS property registry in two separate steps. The first hands over the classes of each
 * property family; the second looks up the built-in property names, which needs those classes to
 * be findable. The second step runs its loop once per process, however often it is called, and
 * must start from outside the registry.
 */
#include "dom/css/properties/CSSPropertyFamilies.h"

#include "dom/css/CSSProperty.h"

#include <mutex>

#include "dom/css/properties/background/CSSPropertyBackground.h"
#include "dom/css/properties/border/CSSPropertyBorder.h"
#include "dom/css/properties/fontandtext/CSSPropertyFont.h"
#include "dom/css/properties/fontandtext/CSSPropertyText.h"
#include "dom/css/properties/layout/CSSPropertyBoxLengths.h"
#include "dom/css/properties/layout/CSSPropertyDisplayPositioning.h"
#include "dom/css/properties/lists/CSSPropertyListStyle.h"

// A new family has to add its register function here, or its classes can't be found by class name.
// The calls only pass classes on; no property name is looked up at this point.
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

void registerCSSPropertyFamilyNames()
{
    // Every name is in the registry before the first style is computed, so
    // that computed styles hold the same properties whatever the sheets
    // parsed so far named.
    static const char *const names[] = {
        "padding-top", "padding-right", "padding-bottom", "padding-left", "padding",
        "margin-top", "margin-right", "margin-bottom", "margin-left", "margin",
        "width", "height", "top", "right", "bottom", "left",
        "display", "position", "float", "clear", "visibility",
        "background", "background-attachment", "background-color", "background-image", "background-position",
        "background-repeat",
        "color", "font-family", "font-size", "-marlquist-default-font-size", "font-style", "font-variant",
        "font-weight", "line-height", "font",
        "text-decoration", "text-transform", "text-align", "white-space", "direction", "vertical-align",
        "text-indent", "text-shadow",
        "list-style-type", "list-style-position", "list-style-image", "list-style",
        "border-top-color", "border-right-color", "border-bottom-color", "border-left-color",
        "border-top-style", "border-right-style", "border-bottom-style", "border-left-style",
        "border-top-width", "border-right-width", "border-bottom-width", "border-left-width",
        "border-collapse", "border-spacing", "border", "border-top", "border-right", "border-bottom", "border-left",
        "border-color", "border-style", "border-width",
    };
    // Asked before every style: after the first time, one guarded load.
    static const bool registered = [] {
        // This runs while the static is being initialised, so other threads asking at the same
        // time wait until the list is done. Nothing reached from here may call
        // registerCSSPropertyFamilyNames again, because re-entering the initialisation of a static
        // is undefined. A property name missing from the list enters the registry no earlier than
        // its first look-up elsewhere.
        for (const char *name : names)
            CSSProperty::registerPropertyClassForProperty(QString::fromLatin1(name));
        return true;
    }();
    (void)registered;
}

#include "dom/css/CSSPropertyClass.h"

#include "dom/css/properties/CSSPropertyFamilies.h"

// The built-in property classes, registered once on the registry's first use
// (under its lock, which is recursive: the families may look names up while
// they register). Every program that parses CSS gets them, whether or not it
// also styles elements.
void CSSPropertyClass::registerBuiltInClasses()
{
    registerCSSPropertyFamilyClasses();
}

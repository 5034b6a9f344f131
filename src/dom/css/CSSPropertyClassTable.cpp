#include "dom/css/CSSPropertyClass.h"

// The built-in property classes, registered once on the registry's first use
// (under its lock). Each property family adds one call here to its own
// registration function, which calls CSSPropertyClass::registerClass for each
// of its classes, e.g.
//     registerCSSBorderPropertyClasses();
void CSSPropertyClass::registerBuiltInClasses()
{
}

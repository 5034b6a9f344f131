/*
 * Enters the "x-" test property classes in the property registry behind a once_flag, so that each
 * test can ask for them without registering a class twice.
 */
#include "CSSTestProperties.h"

#include <mutex>

void registerCSSTestProperties()
{
    static std::once_flag once;
    // A thread that arrives while another is still registering waits here, so the whole set is in
    // the registry when this returns.
    std::call_once(once, [] {
        CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_x_color>());
        CSSPropertyClass::registerClass(cssPropertyClass<CSSPropertyXPad>());
        CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_x_pad_top>());
        CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_x_pad_right>());
        CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_x_pad_bottom>());
        CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_x_pad_left>());
        CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_x_pad>());
        CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_x_float>());
        CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_x_image>());
        CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_x_broken>());
        CSSPropertyClass::registerClass(cssPropertyClass<CSSProperty_x_selfish>());
    });
}

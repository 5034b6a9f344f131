#pragma once

// Makes every built-in property class findable by its class name. The
// registry calls it on its first use; repeating it is harmless.
void registerCSSPropertyFamilyClasses();

// Looks every built-in property name up once, so that the registry (and with
// it every computed style) holds them all. Must not be called from inside a
// registry look-up (the registry's first use registers the classes only).
void registerCSSPropertyFamilyNames();

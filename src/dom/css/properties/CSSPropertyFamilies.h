#pragma once

// Makes every built-in property class findable by its class name. Called once
// by the registry before its first look-up; repeating it is harmless.
void registerCSSPropertyFamilyClasses();

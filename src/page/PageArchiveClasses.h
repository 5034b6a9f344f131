#pragma once

// The one way archived classes of the page layer become known to the
// unarchiver: whoever decodes captured pages, HTTP objects, responses, string
// resources or rendered text with image and rule cells calls this first
// (documents when they load, tests and fuzzers before they decode). Nothing
// registers itself from a static initialiser: in a static library those run
// only when something else in their file happens to be linked.

// Registers every archived class of page/ and util/ once per process; safe to
// call from any thread, any number of times.
void registerPageArchiveClasses();

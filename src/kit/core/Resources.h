#pragma once

// The bundle resources (":/default.css", ":/strings/...", ...) live in pf_kit's
// archive as compiled data; a static archive drops an object nobody refers
// to, so every reader of a resource calls this first. Cheap after the first
// call and safe from any thread.

namespace kit {
void ensureResources();
}

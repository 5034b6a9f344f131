/*
 * One atomic pointer holds the registered hook; a dying hook clears it only while it still points
 * to itself, so a successor stays registered.
 */
#include "util/PFWebPreferencesHook.h"

#include <atomic>

namespace {
std::atomic<PFWebPreferencesHook *> gShared{nullptr};
}

PFWebPreferencesHook::~PFWebPreferencesHook()
{
    PFWebPreferencesHook *self = this;
    gShared.compare_exchange_strong(self, nullptr);
}

PFWebPreferencesHook *PFWebPreferencesHook::shared()
{
    return gShared.load();
}

void PFWebPreferencesHook::setShared(PFWebPreferencesHook *hook)
{
    gShared.store(hook);
}

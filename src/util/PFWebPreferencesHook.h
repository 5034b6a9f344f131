#pragma once

// What the preferences hand to the web browser, which keeps copies of some
// of them: the values shared by every web view (the two fonts and their
// sizes, pop-up blocking, the default encoding) and the accept policy of the
// one cookie storage. The browser registers its implementation when it
// starts; until then nobody is told, and the preferences still store every
// change.
class PFWebPreferencesHook
{
public:
    // Cookie accept policies, as stored under "cookiePolicy".
    enum CookiePolicy : int {
        AcceptAlways = 0,
        AcceptNever = 1,
        AcceptOnlyFromMainDocumentDomain = 2,
    };

    virtual ~PFWebPreferencesHook();

    // Reads the web-view preferences afresh from the store and applies them
    // to every web view.
    virtual void applyPFPreferencesToWebViews() = 0;
    // Sets the cookie storage's accept policy (0, 1 or 2 as above).
    virtual void setCookieAcceptPolicy(int policy) = 0;

    // The registered implementation, or nullptr.
    static PFWebPreferencesHook *shared();
    static void setShared(PFWebPreferencesHook *hook);
};

#pragma once

// The peers the engine is measured against in the same run: libxml2's HTML
// parser in recovering mode and gumbo, loaded at run time (dlopen), so the
// build needs neither; a benchmark whose peer is missing skips with a message.

#include <QByteArray>

#include <dlfcn.h>

namespace pfbench {

struct LibXML2
{
    using ReadMemory = void *(*)(const char *, int, const char *, const char *, int);
    using FreeDoc = void (*)(void *);
    ReadMemory htmlReadMemory = nullptr;
    FreeDoc xmlFreeDoc = nullptr;
    // The parser options: recover, no errors, no warnings, no network.
    static constexpr int kOptions = 1 | 32 | 64 | 2048;

    LibXML2()
    {
        if (void *lib = dlopen("libxml2.so.2", RTLD_NOW)) {
            htmlReadMemory = reinterpret_cast<ReadMemory>(dlsym(lib, "htmlReadMemory"));
            xmlFreeDoc = reinterpret_cast<FreeDoc>(dlsym(lib, "xmlFreeDoc"));
            if (auto init = reinterpret_cast<void (*)()>(dlsym(lib, "xmlInitParser")))
                init();
        }
    }
    bool ok() const { return htmlReadMemory && xmlFreeDoc; }
    void *parse(const QByteArray &page) const
    {
        return htmlReadMemory(page.constData(), int(page.size()), "noname.html", nullptr, kOptions);
    }
    static const LibXML2 &get()
    {
        static const LibXML2 lib;
        return lib;
    }
};

struct Gumbo
{
    using Parse = void *(*)(const void *, const char *, size_t);
    using Destroy = void (*)(const void *, void *);
    Parse parseWithOptions = nullptr;
    Destroy destroyOutput = nullptr;
    const void *defaultOptions = nullptr;

    Gumbo()
    {
        if (void *lib = dlopen("libgumbo.so.1", RTLD_NOW)) {
            parseWithOptions = reinterpret_cast<Parse>(dlsym(lib, "gumbo_parse_with_options"));
            destroyOutput = reinterpret_cast<Destroy>(dlsym(lib, "gumbo_destroy_output"));
            defaultOptions = dlsym(lib, "kGumboDefaultOptions");
        }
    }
    bool ok() const { return parseWithOptions && destroyOutput && defaultOptions; }
    void *parse(const QByteArray &page) const
    {
        return parseWithOptions(defaultOptions, page.constData(), size_t(page.size()));
    }
    void destroy(void *output) const { destroyOutput(defaultOptions, output); }
    static const Gumbo &get()
    {
        static const Gumbo lib;
        return lib;
    }
};

} // namespace pfbench

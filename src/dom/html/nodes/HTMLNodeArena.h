#pragma once

// The memory of the nodes of one parse. A page of a megabyte makes about a
// hundred thousand nodes; taking them from a few large blocks instead of one
// heap allocation each saves the allocator's per-node overhead and most of
// the time spent allocating and freeing. Each node keeps the arena alive; the
// blocks go when the last node (and the parser) let it go.

#include <QByteArray>

#include <atomic>
#include <cstddef>
#include <vector>

class HTMLNodeArena
{
public:
    HTMLNodeArena() = default;
    HTMLNodeArena(const HTMLNodeArena &) = delete;
    HTMLNodeArena &operator=(const HTMLNodeArena &) = delete;

    void retain() { mRefCount.fetch_add(1, std::memory_order_relaxed); }
    void release()
    {
        if (mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    // Node memory, from the arena of the current scope when there is one,
    // else from the heap; each block starts with its arena (or none).
    static void *allocateNode(std::size_t size);
    static void freeNode(void *node);

    // Memory for records that live as long as the arena (the attributes of
    // a page's tags); null under the address sanitizer, where every record
    // is a heap block of its own. The caller holds a reference meanwhile.
    void *allocateShared(std::size_t size);
    // Bytes that records in the arena refer to (the page), kept alive with it.
    void keepBytes(const QByteArray &bytes) { mKept.push_back(bytes); }

    // While a scope lives, nodes made on its thread come from its arena.
    class Scope
    {
    public:
        explicit Scope(HTMLNodeArena *arena);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        HTMLNodeArena *mPrevious;
    };

private:
    ~HTMLNodeArena();
    void *allocate(std::size_t size);

    std::atomic<int> mRefCount{1};
    std::vector<char *> mBlocks;
    char *mNext = nullptr;
    char *mEnd = nullptr;
    std::vector<QByteArray> mKept;
};

#pragma once

// The memory of the nodes of one parse. A page of a megabyte makes about a
// hundred thousand nodes; taking them from a few large blocks instead of one
// heap allocation each saves the allocator's per-node overhead and most of
// the time spent allocating and freeing. Each node keeps the arena alive; the
// blocks go when the last node (and the parser) let it go.
//
// The arena is also what a parse's nodes share instead of each holding it:
// the bytes their text and attributes are ranges of, and the document tree
// they belong to.

#include <QByteArray>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class HTMLDocumentTree;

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
    // else from the heap; each block starts with a word naming the node's
    // arena (or none) and whether the block is a heap block of its own.
    // A page makes a hundred thousand nodes or so: the common case, room
    // left in the current block and a reference left in the scope's
    // reserve, takes a few instructions where it stands.
    static void *allocateNode(std::size_t size)
    {
#if !defined(__SANITIZE_ADDRESS__)
        if (HTMLNodeArena *arena = tScopeArena) {
            const std::size_t need = rounded(size + kHeader);
            if (tScopeReserve > 0 && std::size_t(arena->mEnd - arena->mNext) >= need) {
                char *block = arena->mNext;
                arena->mNext = block + need;
                --tScopeReserve;
                *reinterpret_cast<std::uintptr_t *>(block) = reinterpret_cast<std::uintptr_t>(arena);
                return block + kHeader;
            }
        }
#endif
        return allocateNodeSlowly(size);
    }
    static void freeNode(void *node)
    {
        if (!node)
            return;
        const std::uintptr_t header = headerOf(node);
        HTMLNodeArena *arena = reinterpret_cast<HTMLNodeArena *>(header & ~kHeapBit);
        if (header & kHeapBit)
            ::operator delete(static_cast<char *>(node) - kHeader);
        if (arena)
            arena->release();   // last: the node may be the arena's
    }
    // A reference for a record made while the arena's scope lives (the
    // attributes of a tag), from the scope's reserve when it has one left.
    void retainForRecord()
    {
        if (tScopeArena == this && tScopeReserve > 0)
            --tScopeReserve;
        else
            retain();
    }
    // The arena a node belongs to (null for none). A node made outside any
    // parse gets one of its own when it first needs one (for bytes it keeps).
    static HTMLNodeArena *arenaOfNode(const void *node) { return reinterpret_cast<HTMLNodeArena *>(headerOf(node) & ~kHeapBit); }
    static HTMLNodeArena *arenaOfNodeMakingOne(void *node);

    // Memory for records that live as long as the arena (the attributes of
    // a page's tags); null under the address sanitizer, where every record
    // is a heap block of its own. The caller holds a reference meanwhile.
    void *allocateShared(std::size_t size)
    {
#if defined(__SANITIZE_ADDRESS__)
        (void)size;
        return nullptr;
#else
        // Most tags' records fit in the current block.
        size = rounded(size);
        if (std::size_t(mEnd - mNext) >= size) {
            char *p = mNext;
            mNext = p + size;
            return p;
        }
        return allocate(size);
#endif
    }
    // Memory for what an element makes when its styles are first asked for
    // (its class names and the record that holds its style results), on
    // whichever thread asks, while the arena lives: freed with the arena,
    // never on its own, so that the page's teardown frees a few blocks
    // instead of two heap blocks per element. It comes from blocks of its
    // own, apart from those of the parse. Null under the address sanitizer,
    // where every record is a heap block of its own.
    void *allocateLate(std::size_t size);
    // Keeps the bytes alive with the arena (once however often they are
    // kept) and answers where they stand.
    const char *keepBytes(const QByteArray &bytes);
    // The first bytes kept: the page, for the arena of a parse.
    const char *pageBytes() const { return mPage; }

    // Sizes the blocks for the parse of a page of `pageSize` bytes: a first
    // block that the nodes of almost any page fill (a page keeps four to
    // five times its size in nodes and attributes), then blocks small
    // beside the page, so that the unused end of the last one stays small
    // beside what the page keeps.
    void expectPageSize(std::size_t pageSize);

    // The document tree that the arena's nodes belong to, once they do.
    HTMLDocumentTree *documentTree() const { return mDocumentTree; }
    void setDocumentTree(HTMLDocumentTree *tree) { mDocumentTree = tree; }

    // While a scope lives, nodes made on its thread come from its arena.
    // Each node holds a reference to its arena; the scope takes them from
    // the arena's count a batch at a time (one atomic add for hundreds of
    // nodes instead of one each) and gives back what it did not use.
    class Scope
    {
    public:
        explicit Scope(HTMLNodeArena *arena);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        HTMLNodeArena *mPrevious;
        int mPreviousReserve;
    };

private:
    static constexpr std::uintptr_t kHeapBit = 1;
    static constexpr std::size_t kHeader = sizeof(void *);
    // References a scope takes at once.
    static constexpr int kReserveBatch = 512;
    // Records of a node size are aligned to half the largest alignment.
    static constexpr std::size_t rounded(std::size_t size)
    {
        return (size + alignof(std::max_align_t) / 2 - 1) & ~(alignof(std::max_align_t) / 2 - 1);
    }
    // The arena of the thread's current scope, and the references to it
    // that the scope has taken and not yet handed to a node.
    static inline constinit thread_local HTMLNodeArena *tScopeArena = nullptr;
    static inline constinit thread_local int tScopeReserve = 0;
    static void *allocateNodeSlowly(std::size_t size);
    void releaseMany(int count)
    {
        if (count > 0 && mRefCount.fetch_sub(count, std::memory_order_acq_rel) == count)
            delete this;
    }
    static std::uintptr_t &headerOf(const void *node)
    {
        return *reinterpret_cast<std::uintptr_t *>(const_cast<char *>(static_cast<const char *>(node)) - sizeof(void *));
    }

    ~HTMLNodeArena();
    void *allocate(std::size_t size);

    std::atomic<int> mRefCount{1};
    std::vector<char *> mBlocks;
    std::size_t mFirstBlockSize = 0;   // 0: blocks grow from small to large
    std::size_t mBlockSize = 0;
    char *mNext = nullptr;
    char *mEnd = nullptr;
    std::vector<QByteArray> mKept;
    std::mutex mLateLock;
    std::vector<char *> mLateBlocks;
    char *mLateNext = nullptr;
    char *mLateEnd = nullptr;
    const char *mPage = nullptr;
    HTMLDocumentTree *mDocumentTree = nullptr;
};

#include "dom/html/nodes/HTMLNodeArena.h"

#include <algorithm>
#include <new>

namespace {

// Blocks grow from small to large, so that a small page wastes little of
// its last block and a large one needs few blocks. The last block is half
// empty on average: at 256 KB that was an eighth of what a page of 100 KB
// keeps, at 32 KB it is a sixtieth, for a few more allocations.
constexpr std::size_t kFirstBlockSize = 8 * 1024;
constexpr std::size_t kLargestBlockSize = 32 * 1024;
// The bounds of the blocks sized for a page.
constexpr std::size_t kSmallestBlockSize = 2 * 1024;
constexpr std::size_t kLargestFirstBlockSize = 64 * 1024 * 1024;
} // namespace

HTMLNodeArena::~HTMLNodeArena()
{
    for (char *block : mBlocks)
        ::operator delete(block);
    for (char *block : mLateBlocks)
        ::operator delete(block);
}

namespace {
// Puts a new block of blockSize bytes (more if the record needs it) on the
// list and answers its first size bytes; next and end then span the rest.
void *startBlock(std::vector<char *> &blocks, char *&next, char *&end, std::size_t blockSize, std::size_t size)
{
    blockSize = std::max(blockSize, size);
    char *block = static_cast<char *>(::operator new(blockSize));
    blocks.push_back(block);
    next = block + size;
    end = block + blockSize;
    return block;
}
} // namespace

void HTMLNodeArena::expectPageSize(std::size_t pageSize)
{
    if (!mBlocks.empty())
        return;
    mFirstBlockSize = std::clamp<std::size_t>(rounded(pageSize * 2), kSmallestBlockSize, kLargestFirstBlockSize);
    mBlockSize = std::clamp<std::size_t>(rounded(pageSize / 8), kSmallestBlockSize, kLargestBlockSize);
}

void *HTMLNodeArena::allocate(std::size_t size)
{
    size = rounded(size);
    if (std::size_t(mEnd - mNext) < size) {
        std::size_t blockSize = 0;
        if (mFirstBlockSize == 0) {
            blockSize = kFirstBlockSize << std::min<std::size_t>(mBlocks.size(), 5);
            blockSize = std::min(blockSize, kLargestBlockSize);
        } else {
            blockSize = mBlocks.empty() ? mFirstBlockSize : mBlockSize;
        }
        if (size > blockSize / 2 && !mBlocks.empty()) {
            // A record as large as half a block (the attributes of a long
            // tag) gets a block of its own; the current one goes on.
            char *own = static_cast<char *>(::operator new(size));
            mBlocks.push_back(own);
            return own;
        }
        return startBlock(mBlocks, mNext, mEnd, blockSize, size);
    }
    void *p = mNext;
    mNext += size;
    return p;
}

void *HTMLNodeArena::allocateNodeSlowly(std::size_t size)
{
    HTMLNodeArena *arena = tScopeArena;
    char *block;
    std::uintptr_t header;
#if defined(__SANITIZE_ADDRESS__)
    // Under the address sanitizer every node is its own heap block, so that
    // a node used after it was freed is caught; it still belongs to its arena.
    block = static_cast<char *>(::operator new(size + kHeader));
    header = reinterpret_cast<std::uintptr_t>(arena) | kHeapBit;
#else
    if (arena) {
        block = static_cast<char *>(arena->allocate(size + kHeader));
        header = reinterpret_cast<std::uintptr_t>(arena);
    } else {
        block = static_cast<char *>(::operator new(size + kHeader));
        header = kHeapBit;
    }
#endif
    if (arena) {
        if (tScopeReserve == 0) {
            arena->mRefCount.fetch_add(kReserveBatch, std::memory_order_relaxed);
            tScopeReserve = kReserveBatch;
        }
        --tScopeReserve;
    }
    *reinterpret_cast<std::uintptr_t *>(block) = header;
    return block + kHeader;
}

HTMLNodeArena *HTMLNodeArena::arenaOfNodeMakingOne(void *node)
{
    std::uintptr_t &header = headerOf(node);
    if (HTMLNodeArena *arena = reinterpret_cast<HTMLNodeArena *>(header & ~kHeapBit))
        return arena;
    // A node of no parse is a heap block; its new arena holds only what it keeps.
    auto *arena = new HTMLNodeArena;
    header = reinterpret_cast<std::uintptr_t>(arena) | kHeapBit;
    return arena;
}

void *HTMLNodeArena::allocateLate(std::size_t size)
{
#if defined(__SANITIZE_ADDRESS__)
    (void)size;
    return nullptr;
#else
    size = rounded(size);
    // A page asks for three records or so per styled element, mostly on one
    // thread: a record is taken from the current block by moving its next
    // address on, without the lock. The lock is taken only to start a
    // block. The one who starts it clears the next address first, then
    // sets the end, then the next address in the new block: whoever reads
    // a next address of the new block also reads its end, and one who read
    // the old block's cannot move it any more.
    std::atomic_ref<char *> next(mLateNext);
    std::atomic_ref<char *> end(mLateEnd);
    const auto take = [&]() -> void * {
        char *at = next.load(std::memory_order_acquire);
        while (at) {
            char *const limit = end.load(std::memory_order_acquire);
            if (std::size_t(limit - at) < size)
                return nullptr;
            if (next.compare_exchange_weak(at, at + size, std::memory_order_acq_rel, std::memory_order_acquire))
                return at;
        }
        return nullptr;
    };
    if (void *p = take())
        return p;
    std::lock_guard<std::mutex> locker(mLateLock);
    if (void *p = take())
        return p;
    // Blocks as large as the parse's later ones (8 KB at least): a page
    // styles most of its elements, a record or two each.
    const std::size_t blockSize = std::max({mBlockSize, kFirstBlockSize, size});
    char *block = static_cast<char *>(::operator new(blockSize));
    mLateBlocks.push_back(block);
    next.store(nullptr, std::memory_order_release);
    end.store(block + blockSize, std::memory_order_release);
    next.store(block + size, std::memory_order_release);
    return block;
#endif
}

const char *HTMLNodeArena::keepBytes(const QByteArray &bytes)
{
    // Nodes keep the page, or now and then a copy made for one of them: the
    // first and the latest kept are the ones asked for again.
    const char *data = bytes.constData();
    if (!mKept.empty() && (mKept.front().constData() == data || mKept.back().constData() == data))
        return data;
    mKept.push_back(bytes);
    if (mKept.size() == 1)
        mPage = mKept.front().constData();
    return mKept.back().constData();
}

HTMLNodeArena::Scope::Scope(HTMLNodeArena *arena) : mPrevious(tScopeArena), mPreviousReserve(tScopeReserve)
{
    tScopeArena = arena;
    tScopeReserve = 0;
}

HTMLNodeArena::Scope::~Scope()
{
    HTMLNodeArena *arena = tScopeArena;
    const int unused = tScopeReserve;
    tScopeArena = mPrevious;
    tScopeReserve = mPreviousReserve;
    if (arena)
        arena->releaseMany(unused);   // last: the arena may go with them
}

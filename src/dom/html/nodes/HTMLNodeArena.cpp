#include "dom/html/nodes/HTMLNodeArena.h"

#include <algorithm>
#include <new>

namespace {

thread_local HTMLNodeArena *tCurrentArena = nullptr;
// Blocks grow from small to large, so that a small page wastes little of
// its last block and a large one needs few blocks.
constexpr std::size_t kFirstBlockSize = 8 * 1024;
constexpr std::size_t kLargestBlockSize = 256 * 1024;
constexpr std::size_t kHeader = sizeof(void *);

inline std::size_t rounded(std::size_t size)
{
    return (size + alignof(std::max_align_t) / 2 - 1) & ~(alignof(std::max_align_t) / 2 - 1);
}

} // namespace

HTMLNodeArena::~HTMLNodeArena()
{
    for (char *block : mBlocks)
        ::operator delete(block);
}

void *HTMLNodeArena::allocate(std::size_t size)
{
    size = rounded(size);
    if (std::size_t(mEnd - mNext) < size) {
        std::size_t blockSize = kFirstBlockSize << std::min<std::size_t>(mBlocks.size(), 5);
        blockSize = std::min(blockSize, kLargestBlockSize);
        if (blockSize < size)
            blockSize = size;
        char *block = static_cast<char *>(::operator new(blockSize));
        mBlocks.push_back(block);
        mNext = block;
        mEnd = block + blockSize;
    }
    void *p = mNext;
    mNext += size;
    return p;
}

void *HTMLNodeArena::allocateNode(std::size_t size)
{
#if defined(__SANITIZE_ADDRESS__)
    // Under the address sanitizer every node is its own heap block, so that
    // a node used after it was freed is caught.
    HTMLNodeArena *arena = nullptr;
#else
    HTMLNodeArena *arena = tCurrentArena;
#endif
    char *block;
    if (arena) {
        block = static_cast<char *>(arena->allocate(size + kHeader));
        arena->retain();
    } else {
        block = static_cast<char *>(::operator new(size + kHeader));
    }
    *reinterpret_cast<HTMLNodeArena **>(block) = arena;
    return block + kHeader;
}

void HTMLNodeArena::freeNode(void *node)
{
    if (!node)
        return;
    char *block = static_cast<char *>(node) - kHeader;
    if (HTMLNodeArena *arena = *reinterpret_cast<HTMLNodeArena **>(block))
        arena->release();
    else
        ::operator delete(block);
}

void *HTMLNodeArena::allocateShared(std::size_t size)
{
#if defined(__SANITIZE_ADDRESS__)
    (void)size;
    return nullptr;
#else
    return allocate(size);
#endif
}

HTMLNodeArena::Scope::Scope(HTMLNodeArena *arena) : mPrevious(tCurrentArena)
{
    tCurrentArena = arena;
}

HTMLNodeArena::Scope::~Scope()
{
    tCurrentArena = mPrevious;
}

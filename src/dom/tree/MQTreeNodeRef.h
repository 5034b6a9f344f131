#pragma once

// A strong reference to a tree node. Tree nodes count their references
// themselves (the parent holds one per child, callers may hold more), so a
// page of a hundred thousand nodes pays one counter per node and no separate
// control block.

#include <cstddef>
#include <utility>

template <class T>
class MQTreeNodeRef
{
public:
    MQTreeNodeRef() = default;
    MQTreeNodeRef(std::nullptr_t) {}
    // Takes a reference to the node (a freshly made node starts with none).
    explicit MQTreeNodeRef(T *node) : mNode(node) { if (mNode) mNode->retain(); }
    MQTreeNodeRef(const MQTreeNodeRef &other) : mNode(other.mNode) { if (mNode) mNode->retain(); }
    MQTreeNodeRef(MQTreeNodeRef &&other) noexcept : mNode(std::exchange(other.mNode, nullptr)) {}
    template <class U>
    MQTreeNodeRef(const MQTreeNodeRef<U> &other) : mNode(other.get()) { if (mNode) mNode->retain(); }
    template <class U>
    MQTreeNodeRef(MQTreeNodeRef<U> &&other) noexcept : mNode(other.take()) {}
    ~MQTreeNodeRef() { if (mNode) mNode->release(); }

    MQTreeNodeRef &operator=(MQTreeNodeRef other) noexcept
    {
        std::swap(mNode, other.mNode);
        return *this;
    }

    T *get() const { return mNode; }
    T *operator->() const { return mNode; }
    T &operator*() const { return *mNode; }
    explicit operator bool() const { return mNode != nullptr; }
    // Hands the reference over to the caller, who must release it.
    T *take() { return std::exchange(mNode, nullptr); }
    void reset() { MQTreeNodeRef().swap(*this); }
    void swap(MQTreeNodeRef &other) noexcept { std::swap(mNode, other.mNode); }

    friend bool operator==(const MQTreeNodeRef &a, const MQTreeNodeRef &b) { return a.mNode == b.mNode; }
    friend bool operator==(const MQTreeNodeRef &a, const T *b) { return a.mNode == b; }

private:
    T *mNode = nullptr;
};

// Makes a node and takes the first reference to it.
template <class T, class... Args>
MQTreeNodeRef<T> makeTreeNode(Args &&...args)
{
    return MQTreeNodeRef<T>(new T(std::forward<Args>(args)...));
}

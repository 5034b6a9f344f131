#pragma once

// A vector whose first N elements stand in the object itself: a list that
// mostly holds one or two elements costs no block of the heap of its own
// (std::vector allocates for the first; Qt 6.4's QVarLengthArray loses its
// heap block when moved onto). Past N the elements move to the heap, which
// grows geometrically, as std::vector's does.
//
// The elements are contiguous (iterators are pointers) and the operations
// are those of std::vector with its meaning; iterators and references go
// stale as they would there, and also when the vector itself is moved while
// its elements stand inline. Ranges inserted must not come from the vector
// itself.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace kit {

template <typename T, std::size_t N>
class InlineVector
{
    static_assert(N > 0, "an InlineVector holds at least one element inline");

public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T &;
    using const_reference = const T &;
    using pointer = T *;
    using const_pointer = const T *;
    using iterator = T *;
    using const_iterator = const T *;

    InlineVector() noexcept = default;
    InlineVector(const InlineVector &other) { append(other.begin(), other.end()); }
    InlineVector(InlineVector &&other) noexcept(std::is_nothrow_move_constructible_v<T>) { take(std::move(other)); }
    InlineVector &operator=(const InlineVector &other)
    {
        if (this != &other) {
            clear();
            append(other.begin(), other.end());
        }
        return *this;
    }
    InlineVector &operator=(InlineVector &&other) noexcept(std::is_nothrow_move_constructible_v<T>)
    {
        if (this != &other) {
            clear();
            releaseHeap();
            take(std::move(other));
        }
        return *this;
    }
    ~InlineVector()
    {
        clear();
        releaseHeap();
    }

    size_type size() const noexcept { return size_m; }
    bool empty() const noexcept { return size_m == 0; }
    size_type capacity() const noexcept { return capacity_m; }
    // Whether the elements stand in the object (no block of the heap held).
    bool isInline() const noexcept { return data_m == inlineData(); }

    T *data() noexcept { return data_m; }
    const T *data() const noexcept { return data_m; }
    iterator begin() noexcept { return data_m; }
    iterator end() noexcept { return data_m + size_m; }
    const_iterator begin() const noexcept { return data_m; }
    const_iterator end() const noexcept { return data_m + size_m; }
    const_iterator cbegin() const noexcept { return data_m; }
    const_iterator cend() const noexcept { return data_m + size_m; }

    T &operator[](size_type index) noexcept { return data_m[index]; }
    const T &operator[](size_type index) const noexcept { return data_m[index]; }
    T &front() noexcept { return data_m[0]; }
    const T &front() const noexcept { return data_m[0]; }
    T &back() noexcept { return data_m[size_m - 1]; }
    const T &back() const noexcept { return data_m[size_m - 1]; }

    void reserve(size_type count)
    {
        if (count > capacity_m)
            reallocate(count);
    }

    void clear() noexcept
    {
        std::destroy(begin(), end());
        size_m = 0;
    }

    template <typename... Args>
    T &emplace_back(Args &&...args)
    {
        if (size_m == capacity_m) {
            // The new element is made first: the arguments may refer to an
            // element of this vector.
            const size_type grown = grownCapacity(size_m + 1);
            T *fresh = allocate(grown);
            T *made = nullptr;
            try {
                made = ::new (static_cast<void *>(fresh + size_m)) T(std::forward<Args>(args)...);
            } catch (...) {
                deallocate(fresh, grown);
                throw;
            }
            moveInto(fresh, grown);
            ++size_m;
            return *made;
        }
        T *made = ::new (static_cast<void *>(data_m + size_m)) T(std::forward<Args>(args)...);
        ++size_m;
        return *made;
    }
    void push_back(const T &value) { emplace_back(value); }
    void push_back(T &&value) { emplace_back(std::move(value)); }
    void pop_back() noexcept
    {
        --size_m;
        std::destroy_at(data_m + size_m);
    }

    iterator erase(const_iterator first, const_iterator last)
    {
        T *from = data_m + (first - data_m);
        T *to = data_m + (last - data_m);
        if (from == to)
            return from;
        T *kept = std::move(to, end(), from);
        std::destroy(kept, end());
        size_m = size_type(kept - data_m);
        return from;
    }
    iterator erase(const_iterator position) { return erase(position, position + 1); }

    // Inserts the elements of [first, last) before `position`.
    template <typename ForwardIt>
    iterator insert(const_iterator position, ForwardIt first, ForwardIt last)
    {
        const size_type offset = size_type(position - data_m);
        const size_type oldSize = size_m;
        append(first, last);
        std::rotate(data_m + offset, data_m + oldSize, data_m + size_m);
        return data_m + offset;
    }
    iterator insert(const_iterator position, const T &value)
    {
        const size_type offset = size_type(position - data_m);
        emplace_back(value);
        std::rotate(data_m + offset, data_m + size_m - 1, data_m + size_m);
        return data_m + offset;
    }
    iterator insert(const_iterator position, T &&value)
    {
        const size_type offset = size_type(position - data_m);
        emplace_back(std::move(value));
        std::rotate(data_m + offset, data_m + size_m - 1, data_m + size_m);
        return data_m + offset;
    }

    friend bool operator==(const InlineVector &a, const InlineVector &b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    T *inlineData() noexcept { return reinterpret_cast<T *>(inline_m); }
    const T *inlineData() const noexcept { return reinterpret_cast<const T *>(inline_m); }

    static T *allocate(size_type count)
    {
        return static_cast<T *>(::operator new(count * sizeof(T), std::align_val_t(alignof(T))));
    }
    // Unsized: clang leaves sized deallocation off unless asked for it.
    static void deallocate(T *block, size_type) noexcept
    {
        ::operator delete(static_cast<void *>(block), std::align_val_t(alignof(T)));
    }

    size_type grownCapacity(size_type needed) const noexcept { return std::max(needed, 2 * capacity_m); }

    void releaseHeap() noexcept
    {
        if (!isInline())
            deallocate(data_m, capacity_m);
        data_m = inlineData();
        capacity_m = N;
    }

    // Moves the elements into `fresh` (room for `count`), which becomes the
    // vector's block.
    void moveInto(T *fresh, size_type count)
    {
        std::uninitialized_move(begin(), end(), fresh);
        std::destroy(begin(), end());
        if (!isInline())
            deallocate(data_m, capacity_m);
        data_m = fresh;
        capacity_m = count;
    }

    void reallocate(size_type count) { moveInto(allocate(count), count); }

    template <typename ForwardIt>
    void append(ForwardIt first, ForwardIt last)
    {
        const size_type count = size_type(std::distance(first, last));
        if (size_m + count > capacity_m)
            reallocate(grownCapacity(size_m + count));
        std::uninitialized_copy(first, last, end());
        size_m += count;
    }

    // Takes the elements of `other` (this one empty and inline), leaving it
    // empty.
    void take(InlineVector &&other) noexcept(std::is_nothrow_move_constructible_v<T>)
    {
        if (other.isInline()) {
            std::uninitialized_move(other.begin(), other.end(), data_m);
            size_m = other.size_m;
            other.clear();
        } else {
            data_m = other.data_m;
            size_m = other.size_m;
            capacity_m = other.capacity_m;
            other.data_m = other.inlineData();
            other.size_m = 0;
            other.capacity_m = N;
        }
    }

    T *data_m = inlineData();
    size_type size_m = 0;
    size_type capacity_m = N;
    alignas(T) unsigned char inline_m[N * sizeof(T)];
};

} // namespace kit

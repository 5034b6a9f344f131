#pragma once

// The parser's current element and all its ancestors up to the document tree,
// indexed by element kind and by close priority, so that "the nearest open
// element of a kind" and "the highest priority between two open elements"
// take constant time instead of a walk up a chain as deep as the page nests.

#include "dom/html/HTMLElementInfo.h"

#include <array>
#include <vector>

class HTMLElementNode;

class HTMLOpenElementPath
{
public:
    static constexpr int kPriorities = 16;

    // Forgets everything and takes the element and its ancestors.
    void rebuild(HTMLElementNode *current);
    // The current element gets a child, which becomes current.
    void push(HTMLElementNode *element);
    // Back to the open element at the index (it becomes current).
    void popTo(int index);

    HTMLElementNode *current() const { return mNodes.back(); }
    int currentIndex() const { return int(mNodes.size()) - 1; }
    HTMLElementNode *at(int index) const { return mNodes[size_t(index)]; }
    // The index of the nearest open element of the kind, -1 when none is open.
    int nearest(qint32 kind) const;
    // The highest close priority of the open elements below the index (deeper
    // than it, up to the current element); 0 when there are none.
    int maxPriorityBelow(int index) const;
    // The deepest open element below the index whose priority is above the
    // given one (-1 for none), and whether a second one lies between it and the index.
    int deepestAbovePriority(int index, int priority, bool *another) const;

private:
    std::vector<HTMLElementNode *> mNodes;
    std::array<std::vector<int>, EHTMLElement_Count> mByKind;
    std::array<std::vector<int>, kPriorities> mByPriority;
};

/*
 * Keeps the chain of open elements, root first, with lists of their indices by kind and by close
 * priority, so that queries need not walk the chain. push and popTo change all of these together,
 * and rebuild refills them from the parent links. Each list stays ascending, so its last entry is
 * the deepest, which the queries rely on.
 */
#include "dom/html/HTMLOpenElementPath.h"

#include "dom/html/nodes/HTMLElementNode.h"

#include <algorithm>

void HTMLOpenElementPath::rebuild(HTMLElementNode *current)
{
    std::vector<HTMLElementNode *> chain;
    for (HTMLElementNode *e = current; e; e = e->parentElement())
        chain.push_back(e);
    mNodes.clear();
    for (auto &list : mByKind)
        list.clear();
    for (auto &list : mByPriority)
        list.clear();
    // The chain was gathered deepest first; pushing it in reverse gives the root index 0.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        push(*it);
}

void HTMLOpenElementPath::push(HTMLElementNode *element)
{
    const int index = int(mNodes.size());
    const SHTMLElementInfo *info = element->elementInfo();
    mNodes.push_back(element);
    mByKind[size_t(info->infoElement)].push_back(index);
    // Priorities past the last list share it, and popTo must clamp the same way.
    mByPriority[std::min<size_t>(info->closePriority, kPriorities - 1)].push_back(index);
}

void HTMLOpenElementPath::popTo(int index)
{
    // The element at index stays open; -1 empties the path. The last node is also last in both its
    // lists, so pop_back removes its index.
    while (int(mNodes.size()) > index + 1) {
        const SHTMLElementInfo *info = mNodes.back()->elementInfo();
        mByKind[size_t(info->infoElement)].pop_back();
        mByPriority[std::min<size_t>(info->closePriority, kPriorities - 1)].pop_back();
        mNodes.pop_back();
    }
}

int HTMLOpenElementPath::nearest(qint32 kind) const
{
    if (kind <= 0 || kind >= EHTMLElement_Count)
        return -1;
    const auto &list = mByKind[size_t(kind)];
    return list.empty() ? -1 : list.back();
}

int HTMLOpenElementPath::maxPriorityBelow(int index) const
{
    // Most end tags close the current element: nothing is open below it.
    if (index >= currentIndex())
        return 0;
    for (int priority = kPriorities - 1; priority > 0; --priority) {
        const auto &list = mByPriority[size_t(priority)];
        if (!list.empty() && list.back() > index)
            return priority;
    }
    return 0;
}

int HTMLOpenElementPath::deepestAbovePriority(int index, int priority, bool *another) const
{
    int deepest = -1;
    for (int p = priority + 1; p < kPriorities; ++p) {
        const auto &list = mByPriority[size_t(p)];
        if (!list.empty() && list.back() > index)
            deepest = std::max(deepest, list.back());
    }
    *another = false;
    if (deepest < 0)
        return -1;
    for (int p = priority + 1; p < kPriorities; ++p) {
        const auto &list = mByPriority[size_t(p)];
        // The deepest entry of this priority that is above the found one.
        auto it = std::lower_bound(list.begin(), list.end(), deepest);
        // With index 2 and deepest 7, a list of 1, 4, 7 has 4 before the 7, so another becomes
        // true; in a list of 1, 7 the 1 doesn't count.
        if (it != list.begin() && *(it - 1) > index) {
            *another = true;
            break;
        }
    }
    return deepest;
}

#pragma once

#include <QtGlobal>

// How specific a selector is: the inline count (1 for a "style" attribute),
// the number of id tests, of class, attribute and pseudo-class tests, and of
// element names. Compared field by field from the first.
struct SCSSSpecificity
{
    quint32 inlineStyle = 0;
    quint32 ids = 0;
    quint32 classes = 0;
    quint32 elements = 0;

    bool operator==(const SCSSSpecificity &other) const = default;
};

inline SCSSSpecificity AddSpecificities(const SCSSSpecificity &a, const SCSSSpecificity &b)
{
    return {a.inlineStyle + b.inlineStyle, a.ids + b.ids, a.classes + b.classes, a.elements + b.elements};
}

// -1 when a is less specific than b, 1 when more, 0 when equal.
inline int CompareSpecificities(const SCSSSpecificity &a, const SCSSSpecificity &b)
{
    const quint32 left[] = {a.inlineStyle, a.ids, a.classes, a.elements};
    const quint32 right[] = {b.inlineStyle, b.ids, b.classes, b.elements};
    for (int i = 0; i < 4; ++i) {
        if (left[i] != right[i])
            return left[i] < right[i] ? -1 : 1;
    }
    return 0;
}

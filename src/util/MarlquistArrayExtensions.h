#pragma once

// Mapping an array through an operation of its elements, and removing
// duplicates in place.

#include <QList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <type_traits>
#include <utility>

namespace MarlquistArrayExtensions {

// The stand-in for "no object" in arrays that keep their length.
inline QVariant nullPlaceholder()
{
    return QVariant::fromValue(nullptr);
}

inline bool isNullPlaceholder(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<std::nullptr_t>();
}

// The results of `operation` (a callable or a member function pointer,
// answering a QVariant; an invalid one means "no object") on each element in
// order. Where an element answers no object, the result holds the null
// placeholder with `includeNulls` and nothing without.
template <typename T, typename Operation>
QVariantList arrayOfResultsByMakingObjectsPerformSelector(const QList<T> &array, Operation &&operation,
                                                          bool includeNulls = false)
{
    QVariantList results;
    results.reserve(array.size());
    for (const T &element : array) {
        QVariant result = QVariant(std::invoke(operation, element));
        if (result.isValid())
            results.append(std::move(result));
        else if (includeNulls)
            results.append(nullPlaceholder());
    }
    return results;
}

// The same, handing `argument` to the operation with each element.
template <typename T, typename Operation, typename Argument>
QVariantList arrayOfResultsByMakingObjectsPerformSelector(const QList<T> &array, Operation &&operation,
                                                          const Argument &argument, bool includeNulls)
{
    return arrayOfResultsByMakingObjectsPerformSelector(
        array, [&](const T &element) { return QVariant(std::invoke(operation, element, argument)); }, includeNulls);
}

// Removes every element equal to an earlier one, keeping the first
// occurrences in their order; answers whether the array became shorter.
template <typename T>
bool removeDuplicateObjects(QList<T> *array)
{
    if (!array || array->size() < 2)
        return false;
    QList<T> kept;
    kept.reserve(array->size());
    for (const T &element : std::as_const(*array)) {
        if (!kept.contains(element))
            kept.append(element);
    }
    if (kept.size() == array->size())
        return false;
    *array = std::move(kept);
    return true;
}

} // namespace MarlquistArrayExtensions

#pragma once

// The two interfaces through which a document's find panel searches,
// reveals and replaces: a search source lists searchable items (the
// layout's root tables, the browser's captured pages), gives each one's name
// and whole plain text, and shows the occurrence number n (counted from 0,
// every raw occurrence left to right without overlap) of a term inside an
// item; a replace source also replaces that occurrence. A source that can
// replace implements both.
//
// Item identifiers are opaque objects chosen by the source and compared by
// identity (`get()`). The panel holds them, so an item the source has
// dropped stays alive (and its address unused by any other item) while the
// panel still names it; the source then treats it as unknown.

#include "kit/text/AttributedString.h"

#include <QString>

#include <memory>

using PFSearchItemIdentifier = std::shared_ptr<void>;

class PFSearchSource
{
public:
    // The character position where a source's selection is not in an item.
    static constexpr unsigned NotFound_k = 2147483647u;

    virtual ~PFSearchSource() = default;

    // Items are indexed 0 to numberOfSearchableItems() - 1.
    virtual int numberOfSearchableItems() const = 0;
    // Null for an index out of range.
    virtual PFSearchItemIdentifier identifierOfSearchableItemAtIndex(int index) const = 0;
    // The item's display name; empty for an unknown identifier.
    virtual kit::AttributedString nameOfSearchableItemWithIdentifier(const PFSearchItemIdentifier &identifier) const = 0;
    // The item's whole searchable text; a null string for an unknown
    // identifier.
    virtual QString plainTextOfSearchableItemWithIdentifier(const PFSearchItemIdentifier &identifier) const = 0;
    // Where in the item's text the user's selection lies; NotFound_k when
    // it is not in that item.
    virtual unsigned currentSelectionLocationForIdentifier(const PFSearchItemIdentifier &identifier) const = 0;
    // Whether the item is selected in the source's own list.
    virtual bool selectednessOfSearchableItemWithIdentifier(const PFSearchItemIdentifier &identifier) const = 0;
    // Shows the item and selects occurrence `instanceNumber` of the term in
    // it; nothing when there is no such occurrence.
    virtual void revealWithinSearchableItemWithIdentifier(const PFSearchItemIdentifier &identifier,
                                                          const QString &searchTerm, int instanceNumber,
                                                          bool caseSensitive) = 0;
};

class PFReplaceSource
{
public:
    virtual ~PFReplaceSource() = default;

    // Replaces occurrence `instanceNumber` of the term (counted as for
    // reveal) by the replacement; nothing when there is no such occurrence.
    virtual void replaceWithinSearchableItemWithIdentifier(const PFSearchItemIdentifier &identifier,
                                                           const QString &searchTerm, const QString &replaceTerm,
                                                           int instanceNumber, bool caseSensitive) = 0;
};

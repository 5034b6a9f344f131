/*
 * Gives the find panel's tests a source whose contents they control and whose calls they can
 * inspect. An identifier obtained by index is passed back to the other methods, which find the
 * item by comparing pointers and return an empty or "not found" value when there is no match.
 * Replacing edits the shared string in place, so identifiers stay valid and the next read sees the
 * new text. The read-only variant forwards to an inner memory source but does not derive from the
 * replace interface.
 */
#pragma once

// A search source over texts held in memory, for the find panel's tests:
// items are shared strings (their identity is the identifier), each with a
// name, a selected flag and a selection location; it records what it is
// asked to reveal and replace, and replaces as the layout does (occurrence n
// of the term, counted left to right without overlap).

#include "layout/interfaces/PFSearchSource.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class MemorySearchSource : public PFSearchSource, public PFReplaceSource
{
public:
    struct Item
    {
        // Two items with equal text still have separate strings, and so separate identifiers.
        std::shared_ptr<QString> text;
        QString name;
        bool selected = false;
        // NotFound_k stands for an item without a selection location, and is also the answer for
        // an unknown identifier.
        unsigned selectionLocation = NotFound_k;
    };
    struct Call
    {
        // Stays -1 when the identifier passed in matched no item.
        int item = -1;
        QString term;
        QString replacement;
        int instance = -1;
        bool caseSensitive = false;
    };

    explicit MemorySearchSource(const QStringList &texts = {})
    {
        for (const QString &text : texts)
            add(text);
    }

    // The reference returned is good only until the next add, which may move the list's storage.
    Item &add(const QString &text, const QString &name = QString())
    {
        Item item;
        item.text = std::make_shared<QString>(text);
        // The number is the size before appending, so the first unnamed item is "item 0".
        item.name = name.isEmpty() ? QStringLiteral("item %1").arg(items.size()) : name;
        items.append(item);
        return items.last();
    }

    int indexOf(const PFSearchItemIdentifier &identifier) const
    {
        // Compares addresses, never text. add() always creates a string, so a null identifier
        // matches none of its items.
        for (qsizetype i = 0; i < items.size(); ++i)
            if (items.at(i).text.get() == identifier.get())
                return int(i);
        return -1;
    }

    int numberOfSearchableItems() const override { return int(items.size()); }
    PFSearchItemIdentifier identifierOfSearchableItemAtIndex(int index) const override
    {
        // An index out of range, negative included, gives a null identifier.
        return index >= 0 && index < items.size() ? PFSearchItemIdentifier(items.at(index).text) : nullptr;
    }
    kit::AttributedString nameOfSearchableItemWithIdentifier(const PFSearchItemIdentifier &identifier) const override
    {
        const int i = indexOf(identifier);
        return i >= 0 ? kit::AttributedString(items.at(i).name) : kit::AttributedString();
    }
    QString plainTextOfSearchableItemWithIdentifier(const PFSearchItemIdentifier &identifier) const override
    {
        const int i = indexOf(identifier);
        return i >= 0 ? *items.at(i).text : QString();
    }
    unsigned currentSelectionLocationForIdentifier(const PFSearchItemIdentifier &identifier) const override
    {
        const int i = indexOf(identifier);
        return i >= 0 ? items.at(i).selectionLocation : NotFound_k;
    }
    bool selectednessOfSearchableItemWithIdentifier(const PFSearchItemIdentifier &identifier) const override
    {
        const int i = indexOf(identifier);
        return i >= 0 && items.at(i).selected;
    }
    void revealWithinSearchableItemWithIdentifier(const PFSearchItemIdentifier &identifier, const QString &term,
                                                  int instance, bool caseSensitive) override
    {
        reveals.append({indexOf(identifier), term, QString(), instance, caseSensitive});
    }
    void replaceWithinSearchableItemWithIdentifier(const PFSearchItemIdentifier &identifier, const QString &term,
                                                   const QString &replacement, int instance,
                                                   bool caseSensitive) override
    {
        const int i = indexOf(identifier);
        // Recorded before any check, so a request that changes nothing is still logged.
        replaces.append({i, term, replacement, instance, caseSensitive});
        // An empty term would match at position 0 and insert the replacement there.
        if (i < 0 || term.isEmpty())
            return;
        QString &text = *items[i].text;
        const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
        // Starting one term length before the text makes the first search begin at 0. With "aaaa",
        // term "aa" and instance 1, the matches are at 0 and 2, so the last two letters are
        // replaced; the overlapping match at 1 is not counted.
        qsizetype at = -term.size();
        for (int n = 0; n <= instance; ++n) {
            at = text.indexOf(term, at + term.size(), cs);
            // Fewer occurrences than asked for: the text stays as it was.
            if (at < 0)
                return;
        }
        // Instances are counted in the text as it now stands. Once instance 0 is replaced by
        // something without the term, the former instance 1 becomes instance 0.
        text.replace(at, term.size(), replacement);
    }

    QList<Item> items;
    QList<Call> reveals;
    QList<Call> replaces;
};

// A source that cannot replace.
class ReadOnlySearchSource : public PFSearchSource
{
public:
    explicit ReadOnlySearchSource(const QStringList &texts) : inner(texts) {}
    int numberOfSearchableItems() const override { return inner.numberOfSearchableItems(); }
    PFSearchItemIdentifier identifierOfSearchableItemAtIndex(int index) const override
    {
        return inner.identifierOfSearchableItemAtIndex(index);
    }
    kit::AttributedString nameOfSearchableItemWithIdentifier(const PFSearchItemIdentifier &id) const override
    {
        return inner.nameOfSearchableItemWithIdentifier(id);
    }
    QString plainTextOfSearchableItemWithIdentifier(const PFSearchItemIdentifier &id) const override
    {
        return inner.plainTextOfSearchableItemWithIdentifier(id);
    }
    unsigned currentSelectionLocationForIdentifier(const PFSearchItemIdentifier &id) const override
    {
        return inner.currentSelectionLocationForIdentifier(id);
    }
    bool selectednessOfSearchableItemWithIdentifier(const PFSearchItemIdentifier &id) const override
    {
        return inner.selectednessOfSearchableItemWithIdentifier(id);
    }
    void revealWithinSearchableItemWithIdentifier(const PFSearchItemIdentifier &id, const QString &term, int n,
                                                  bool caseSensitive) override
    {
        // The call is logged in inner.reveals, where a test can read it.
        inner.revealWithinSearchableItemWithIdentifier(id, term, n, caseSensitive);
    }

    // Public, so that tests can set up items and read the recorded calls through it.
    MemorySearchSource inner;
};

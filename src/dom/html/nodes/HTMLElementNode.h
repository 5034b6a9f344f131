#pragma once

// An element: a start tag with its content, its row of the element table, its
// attributes and the byte range of its end tag.

#include "dom/html/HTMLAttributes.h"
#include "dom/html/nodes/HTMLElementCSSCache.h"
#include "dom/html/nodes/HTMLTreeNode.h"

#include <atomic>
#include <memory>

class HTMLElementNode : public HTMLTreeNode
{
public:
    // The kind for an element name exactly as passed (the scanner upper-cases
    // names); 0 for an empty or unknown name. "IMAGE" gives IMG.
    static qint32 elementKindFromString(QStringView name);
    static qint32 elementKindFromString(QByteArrayView name);

    // Null when no table row is found (an unknown name, kind 0).
    static MQTreeNodeRef<HTMLElementNode> initWithName(QStringView name, const HTMLAttributes &attributes = {});
    static MQTreeNodeRef<HTMLElementNode> initWithElementKind(qint32 kind, const HTMLAttributes &attributes = {});
    // The attributes are taken by value: a parse moves each tag's into its element.
    static MQTreeNodeRef<HTMLElementNode> initWithElementInfo(const SHTMLElementInfo *info,
                                                              HTMLAttributes attributes = {});

    // The hash of a lower-case class name that hasClassWithHash compares; the
    // CSS class selector hashes its own lower-case name with the same function.
    static quint32 classNameHash(QStringView lowerCaseName);

    qint32 entityKind() const override { return EHTMLEntity_StartTag; }
    qint32 elementKind() const override { return elementInfo()->infoElement; }
    const SHTMLElementInfo *elementInfo() const
    {
        return mSubclassBits < EHTMLElement_Count ? &kHTMLElementInfo[mSubclassBits]
                                                  : &kHTMLElementAliasInfo[mSubclassBits - EHTMLElement_Count];
    }
    QString elementName() const { return QString::fromLatin1(elementInfo()->infoName); }
    const char *elementNameLatin1() const { return elementInfo()->infoName; }

    HTMLRange endTagRange() const { return mEndTagRange; }
    void setEndTagRange(quint32 location, quint32 length) { mEndTagRange = {location, length}; }
    void setEndTagRange(HTMLRange range) { mEndTagRange = range; }

    const HTMLAttributes &attributes() const { return mAttributes; }
    void setAttributes(const HTMLAttributes &attributes);
    QString attributeForKey(QStringView name) const;            // null when absent
    QString lowercaseAttributeForKey(QStringView name) const;   // ASCII letters lowered
    QString URLStringAttributeForKey(QStringView name) const;
    // The "class" attribute, cached on first use (not refreshed by later attribute changes).
    QString classAttribute() const;
    bool hasClassWithHash(quint32 hash) const;
    // The classNameHash of each class name, in hash order (a name listed
    // twice comes twice).
    qsizetype classHashCount() const;
    quint32 classHashAt(qsizetype index) const;
    // Whether one of the class names is `name`, ASCII letters in either
    // case; `hash` is classNameHash of its lower-case form.
    bool hasClassNamed(QStringView name, quint32 hash) const;
    // The class names hasClassNamed has compared on this thread so far: a
    // look-up compares those of its hash, not every class of the element.
    static quint64 classNamesCompared();

    // Navigation among elements.
    HTMLElementNode *firstChildElement() const;
    HTMLElementNode *lastChildElement() const;
    HTMLElementNode *nextSiblingElement() const;
    HTMLElementNode *previousSiblingElement() const;
    HTMLElementNode *parentElement() const;   // the parent when it is an element
    HTMLTreeNode *firstChildPling() const { return firstChildEntityOfKind(EHTMLEntity_Declaration); }
    HTMLElementNode *firstChildElementOfKind(qint32 kind) const;
    HTMLElementNode *lastChildElementOfKind(qint32 kind) const;
    HTMLElementNode *nextSiblingElementOfKind(qint32 kind) const;
    HTMLElementNode *previousSiblingElementOfKind(qint32 kind) const;
    // The nearest element of the kind from this element upwards (this one at
    // level 0); levels gets kNotFound when there is none.
    HTMLElementNode *ancestorElementOfKind(qint32 kind, quint32 *levelsBack = nullptr) const;
    HTMLElementNode *findSubElementOfKind(qint32 kind, qint32 traversal) const;
    // The TABLE that a cell, row or row group (or the TABLE itself) belongs
    // to, found through the table parts between them only: a few levels at
    // most, however deep the page nests; null when the element is in no table.
    HTMLElementNode *tableOfTablePart() const;

    // Adds the names of attributes that this element lacks; its values win.
    void mergeAttributes(const HTMLAttributes &attributes);
    // Folds every later child element of the kind into the first one.
    HTMLElementNode *mergeAllChildElementsOfKind(qint32 kind);

    // The CSS results hook, owned by the element.
    HTMLElementCSSCache *cssCache() const;
    void setCSSCache(std::unique_ptr<HTMLElementCSSCache> cache);

    QString description() const override;
    QString closingDescription() const override;
    QString nodeDescription() const override;
    QString descriptionForDOMInspector() const override;

protected:
    explicit HTMLElementNode(const SHTMLElementInfo *info, HTMLAttributes attributes = {});
    void appendOpeningHTML(QString &out) const override;
    void appendClosingHTML(QString &out) const override;

private:
    struct ClassInfo;
    struct Extras;
    const ClassInfo &classInfo() const;
    Extras &extras() const;
    template <class Record>
    static void destroyRecord(Record *record);

    // mSubclassBits holds the row of the element table: its place in the
    // table, or past the table's end its place among the later elements.
    HTMLRange mEndTagRange;
    HTMLAttributes mAttributes;
    // What few elements need until their styles are asked for (the CSS
    // results, the class names), made on first use.
    mutable std::atomic<Extras *> mExtras{nullptr};

public:
    ~HTMLElementNode() override;
};

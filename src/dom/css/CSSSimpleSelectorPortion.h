#pragma once

#include "dom/css/SCSSSpecificity.h"

#include <QString>

#include <memory>

class CSSScanner;
class HTMLAttributes;
struct SHTMLElementInfo;
class HTMLElementNode;

// One test of a simple selector: an element name, an id, a class, an
// attribute test or a pseudo part. The base matches nothing.
class CSSSimpleSelectorPortion
{
public:
    virtual ~CSSSimpleSelectorPortion();
    virtual bool matchesForElement(const HTMLElementNode *element) const;
    virtual SCSSSpecificity specificity() const;
    virtual QString description() const;

    enum EMatching : int { kPresent = 0, kEquals = 1, kDashMatch = 2, kIncludes = 3 };
    // Whether the attributes hold the name with a value that matches (all
    // comparisons ignore ASCII case).
    static bool attributesContainAttribute(const HTMLAttributes *attributes, const QString &name,
                                           const QString &value, int matching);
    // `actual`/`wanted` null stand for none.
    static bool attributeValueMatchesValue(const QString &actual, const QString &wanted, int matching);
};

using CSSSimpleSelectorPortionPtr = std::unique_ptr<CSSSimpleSelectorPortion>;

class CSSSimpleSelectorPortion_element_name final : public CSSSimpleSelectorPortion
{
public:
    // "*" or an identifier, upper-cased; none otherwise.
    static CSSSimpleSelectorPortionPtr portionWithScanner(CSSScanner &scanner);
    CSSSimpleSelectorPortion_element_name(const QString &name, qint32 kind);
    bool matchesForElement(const HTMLElementNode *element) const override;
    SCSSSpecificity specificity() const override;
    QString description() const override { return mElementName; }
    qint32 elementKind() const { return mElementKind; }
    bool isUniversalSelector() const { return mIsUniversalSelector; }
    // The row of the element table the name matches; null when it matches
    // by kind alone (or names none).
    const SHTMLElementInfo *elementInfo() const { return mElementInfo; }

private:
    QString mElementName;
    qint32 mElementKind;
    bool mIsUniversalSelector;
    const SHTMLElementInfo *mElementInfo;   // the named row; null for none or "*"
};

class CSSSimpleSelectorPortion_HASH final : public CSSSimpleSelectorPortion
{
public:
    static CSSSimpleSelectorPortionPtr portionWithScanner(CSSScanner &scanner);
    explicit CSSSimpleSelectorPortion_HASH(const QString &id) : mID(id) {}
    bool matchesForElement(const HTMLElementNode *element) const override;
    SCSSSpecificity specificity() const override { return {0, 1, 0, 0}; }
    QString description() const override { return QStringLiteral("#") + mID; }
    const QString &id() const { return mID; }

private:
    QString mID;
};

class CSSSimpleSelectorPortion_class final : public CSSSimpleSelectorPortion
{
public:
    static CSSSimpleSelectorPortionPtr portionWithScanner(CSSScanner &scanner);
    explicit CSSSimpleSelectorPortion_class(const QString &className);
    bool matchesForElement(const HTMLElementNode *element) const override;
    SCSSSpecificity specificity() const override { return {0, 0, 1, 0}; }
    QString description() const override { return QStringLiteral(".") + mClass; }
    // What HTMLElementNode::hasClassWithHash of a matching element holds.
    quint32 classHash() const { return mHashOfClass; }

private:
    QString mClass;
    quint32 mHashOfClass;
};

class CSSSimpleSelectorPortion_attrib final : public CSSSimpleSelectorPortion
{
public:
    // A bracket that is read but is no valid test stays consumed (none answered).
    static CSSSimpleSelectorPortionPtr portionWithScanner(CSSScanner &scanner);
    CSSSimpleSelectorPortion_attrib(const QString &attribute, int matching, const QString &value);
    bool matchesForElement(const HTMLElementNode *element) const override;
    SCSSSpecificity specificity() const override { return {0, 0, 1, 0}; }
    QString description() const override;
    // The name tested, as written in the selector.
    const QString &attribute() const { return mAttribute; }

private:
    QString mAttribute;
    int mMatching;
    QString mValue;
};

class CSSSimpleSelectorPortion_pseudo_class : public CSSSimpleSelectorPortion
{
public:
    enum EPseudoClass : int {
        kUnknown = 0, kLink = 1, kVisited = 2, kHover = 3, kActive = 4, kFocus = 5, kLang = 6, kFirstChild = 7,
    };
    static int pseudoClassKindFromIdent(const QString &lowerCaseIdent);
    // :link and :first-child, and only without a bracket; none otherwise.
    // `bracketContents` null: no bracket was read.
    static CSSSimpleSelectorPortionPtr newPseudoClassOfKind(int kind, const QString &bracketContents);
    SCSSSpecificity specificity() const override { return {0, 0, 1, 0}; }
};

class CSSSimpleSelectorPortion_link final : public CSSSimpleSelectorPortion_pseudo_class
{
public:
    bool matchesForElement(const HTMLElementNode *element) const override;
    QString description() const override { return QStringLiteral(":link"); }
};

class CSSSimpleSelectorPortion_first_child final : public CSSSimpleSelectorPortion_pseudo_class
{
public:
    bool matchesForElement(const HTMLElementNode *element) const override;
    QString description() const override { return QStringLiteral(":first-child"); }
};

// A pseudo part that is read and kept but never matches.
class CSSSimpleSelectorPortion_pseudo final : public CSSSimpleSelectorPortion
{
public:
    // ":" and an identifier, with an optional bracket; a supported
    // pseudo-class comes back as its own portion.
    static CSSSimpleSelectorPortionPtr portionWithScanner(CSSScanner &scanner);
    explicit CSSSimpleSelectorPortion_pseudo(const QString &text) : mPseudo(text) {}
    bool matchesForElement(const HTMLElementNode *) const override { return false; }
    QString description() const override { return mPseudo; }

private:
    QString mPseudo;
};

// The portion of a "style" attribute's selector: specificity (1,0,0,0),
// matches no element (the cascade applies an element's own inline rules).
class CSSSimpleSelectorPortion_InlineStyle final : public CSSSimpleSelectorPortion
{
public:
    bool matchesForElement(const HTMLElementNode *) const override { return false; }
    SCSSSpecificity specificity() const override { return {1, 0, 0, 0}; }
    QString description() const override { return QString(); }
};

#pragma once

// Small property classes that stand in for the real property families in the
// registry, parser and selector tests. Their names start with "x-" so that
// they never meet a real property.

#include "dom/css/CSSProperty.h"
#include "dom/css/CSSScanner.h"
#include "dom/css/SCSSRGBColor.h"

#include <atomic>

// "x-color": an inherited colour.
class CSSProperty_x_color : public CSSInheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_x_color";
    using CSSInheritedProperty::CSSInheritedProperty;

    void resetToInitial() override { mColor = {0, 0, 0}; }
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override
    {
        ++sParseCalls;
        return scanner.scan_color_IntoRGB(&mColor);
    }
    void setSpecificsFrom(const CSSProperty &other) override
    {
        mColor = static_cast<const CSSProperty_x_color &>(other).mColor;
    }
    QString valueDescription() const override
    {
        return QStringLiteral("rgb(%1, %2, %3)").arg(mColor.r).arg(mColor.g).arg(mColor.b);
    }
    SCSSRGBColor color() const { return mColor; }

    static inline std::atomic<int> sParseCalls{0};

private:
    SCSSRGBColor mColor;
};

// "x-pad-top" ... "x-pad-left": one family base whose objects stand for all
// four names; the leaves are empty and only make the names resolve.
class CSSPropertyXPad : public CSSUninheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSPropertyXPad";
    using CSSUninheritedProperty::CSSUninheritedProperty;
    static const CSSPropertyClass *resolvedClassForPropertyClass(const CSSPropertyClass *)
    {
        return &cssPropertyClass<CSSPropertyXPad>();
    }
    void resetToInitial() override { mLength = SCSSNumber::make(SCSSNumber::kPixels, 0.0, true); }
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override
    {
        return scanner.scanPercentageOrLength(&mLength, false);
    }
    QString valueDescription() const override { return QStringLiteral("%1px").arg(mLength.value); }
    SCSSNumber length() const { return mLength; }

private:
    SCSSNumber mLength;
};
class CSSProperty_x_pad_top : public CSSPropertyXPad
{
public:
    static constexpr const char *kClassName = "CSSProperty_x_pad_top";
    using CSSPropertyXPad::CSSPropertyXPad;
};
class CSSProperty_x_pad_right : public CSSPropertyXPad
{
public:
    static constexpr const char *kClassName = "CSSProperty_x_pad_right";
    using CSSPropertyXPad::CSSPropertyXPad;
};
class CSSProperty_x_pad_bottom : public CSSPropertyXPad
{
public:
    static constexpr const char *kClassName = "CSSProperty_x_pad_bottom";
    using CSSPropertyXPad::CSSPropertyXPad;
};
class CSSProperty_x_pad_left : public CSSPropertyXPad
{
public:
    static constexpr const char *kClassName = "CSSProperty_x_pad_left";
    using CSSPropertyXPad::CSSPropertyXPad;
};

// "x-pad": the shorthand of the four, one length for all sides.
class CSSProperty_x_pad : public CSSProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_x_pad";
    static constexpr bool kIsShorthand = true;
    using CSSProperty::CSSProperty;
    static std::optional<CSSPropertyDictionary> longhandPropertyDictionaryForProperty(const QString &,
                                                                                      const QString &value, int origin)
    {
        CSSPropertyDictionary dictionary;
        for (const char *side : {"x-pad-top", "x-pad-right", "x-pad-bottom", "x-pad-left"}) {
            CSSPropertyRef longhand = CSSProperty::propertyWithName(QString::fromLatin1(side), value, origin);
            if (!longhand)
                return std::nullopt;
            dictionary.addProperty(longhand);
        }
        return dictionary;
    }
};

// "x-float": a keyword.
class CSSProperty_x_float : public CSSUninheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_x_float";
    using CSSUninheritedProperty::CSSUninheritedProperty;
    void resetToInitial() override { mCode = 0; }
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override
    {
        static const QHash<QString, int> keywords{
            {QStringLiteral("none"), 0}, {QStringLiteral("left"), 1}, {QStringLiteral("right"), 2}};
        return scanner.scan_ident_FromDictionary(&keywords, &mCode);
    }
    QString valueDescription() const override
    {
        return mCode == 1 ? QStringLiteral("left") : mCode == 2 ? QStringLiteral("right") : QStringLiteral("none");
    }
    int code() const { return mCode; }

private:
    int mCode = 0;
};

// "x-image": keeps its sheet's URL to resolve url() against.
class CSSProperty_x_image : public CSSUninheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_x_image";
    using CSSUninheritedProperty::CSSUninheritedProperty;
    bool parseSpecificsWithScannerSelf(CSSScanner &scanner) override { return scanner.scan_uri(&mURI); }
    QString valueDescription() const override { return QStringLiteral("url(%1)").arg(mURI); }
    void setBaseURL(const QUrl &url) override { mBaseURL = url; }
    QUrl baseURL() const override { return mBaseURL; }
    const QString &uri() const { return mURI; }

private:
    QString mURI;
    QUrl mBaseURL;
};

// A name whose class answers neither interface: "x-broken".
class CSSProperty_x_broken : public CSSProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_x_broken";
    using CSSProperty::CSSProperty;
    static const CSSPropertyClass *resolvedClassForPropertyClass(const CSSPropertyClass *) { return nullptr; }
};

// "x-selfish": making its initial value asks the registry for its own name,
// as a class may while the registry makes its shared initial property.
class CSSProperty_x_selfish : public CSSUninheritedProperty
{
public:
    static constexpr const char *kClassName = "CSSProperty_x_selfish";
    using CSSUninheritedProperty::CSSUninheritedProperty;
    void resetToInitial() override { mKnown = CSSProperty::classForProperty(QStringLiteral("x-selfish")) != nullptr; }
    bool known() const { return mKnown; }

private:
    bool mKnown = false;
};

// Registers the classes above once.
void registerCSSTestProperties();

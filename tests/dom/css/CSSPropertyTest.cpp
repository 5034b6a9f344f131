/*
 * Checks how CSSProperty turns a name and a value text into a property object, and how
 * CSSPropertyDictionary stores such objects. A name is mapped to a class name and looked up in a
 * registry, and the class then parses the value; shorthands go through a separate call that yields
 * several properties. The registry and the table of numeric name keys live as long as the process,
 * so the tests that fill them run in a child process. Properties are passed around by shared
 * pointer, and many checks compare pointers to tell a shared object from an equal one.
 */
#include "CSSTestProperties.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class CSSPropertyTest : public ::testing::Test
{
protected:
    void SetUp() override { registerCSSTestProperties(); }
};

TEST_F(CSSPropertyTest, NamingRule)
{
    struct Row { const char *name; const char *className; };
    // Hyphens become underscores, so a leading hyphen gives two in a row after the prefix.
    // Characters that can't stand in a class name are dropped, which means that different names
    // can share a class. A name with nothing left, such as "***", has no class name.
    const Row rows[] = {
        {"font-size", "CSSProperty_font_size"},
        {"-marlquist-default-font-size", "CSSProperty__marlquist_default_font_size"},
        {"a\u00e9b!c", "CSSProperty_abc"},
        {"***", nullptr},
        {"", nullptr},
    };
    for (const Row &row : rows) {
        const QString className = CSSProperty::classNameForProperty(QString::fromUtf8(row.name));
        // Qt treats a null string and an empty one as equal, so a row with nullptr accepts either.
        EXPECT_EQ(className, row.className ? QString::fromLatin1(row.className) : QString()) << row.name;
    }
}

TEST_F(CSSPropertyTest, LookupResolvesFamiliesAndRemembersMisses)
{
    // A class is represented by one object, so comparing addresses is enough to tell which class
    // was found.
    EXPECT_EQ(CSSProperty::classForProperty(QStringLiteral("x-color")), &cssPropertyClass<CSSProperty_x_color>());
    // The sides of a family resolve to the family base, not to their leaves.
    EXPECT_EQ(CSSProperty::classForProperty(QStringLiteral("x-pad-top")), &cssPropertyClass<CSSPropertyXPad>());
    // The family shares one class, so a property made from it has to carry its own name to know
    // which side it is.
    EXPECT_EQ(CSSProperty::classForProperty(QStringLiteral("x-pad-left")), &cssPropertyClass<CSSPropertyXPad>());
    EXPECT_EQ(CSSProperty::classForProperty(QStringLiteral("***")), nullptr);
    EXPECT_EQ(CSSProperty::classForProperty(QStringLiteral("x-broken")), nullptr);
    EXPECT_EQ(CSSProperty::classForProperty(QString()), nullptr);

    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(CSSProperty::classForProperty(QStringLiteral("x-never-heard-of")), nullptr);
    // Fifty look-ups count as one. The first miss is remembered and the later ones are answered
    // from that memory, without being counted again.
    EXPECT_EQ(CSSProperty::unimplementedProperties().value(QStringLiteral("x-never-heard-of")), 1u);
    // The null name was looked up above as well, but it is turned away before anything is
    // recorded.
    EXPECT_FALSE(CSSProperty::unimplementedProperties().contains(QString()));
}

TEST_F(CSSPropertyTest, SnapshotHoldsLonghandsOnly)
{
    // Registers three kinds of name: a shorthand, a longhand and one without a class. Only the
    // longhand may appear in the snapshot, because the other two have no single property to offer.
    CSSProperty::registerPropertyClassForProperty(QStringLiteral("x-pad"));
    CSSProperty::registerPropertyClassForProperty(QStringLiteral("x-float"));
    CSSProperty::registerPropertyClassForProperty(QStringLiteral("x-unknown-too"));
    const auto snapshot = CSSProperty::registeredPropertyClasses();
    EXPECT_TRUE(snapshot->contains(QStringLiteral("x-float")));
    EXPECT_FALSE(snapshot->contains(QStringLiteral("x-pad")));
    EXPECT_FALSE(snapshot->contains(QStringLiteral("x-unknown-too")));
    // Compares the pointers, so a fresh copy with the same contents would fail here.
    EXPECT_EQ(CSSProperty::registeredPropertyClasses(), snapshot);   // unchanged registry: same object
    CSSProperty::registerPropertyClassForProperty(QStringLiteral("x-pad-bottom"));
    CSSProperty::registerPropertyClassForProperty(QStringLiteral("x-grows-the-registry"));   // a miss counts too
    const auto grown = CSSProperty::registeredPropertyClasses();
    // A change to the registry leads to a new object and leaves the one handed out before as it
    // was. Code that is still walking an older snapshot is not disturbed.
    EXPECT_NE(grown, snapshot);
    EXPECT_TRUE(grown->contains(QStringLiteral("x-pad-bottom")));
    EXPECT_TRUE(snapshot->contains(QStringLiteral("x-float")));   // the old one is still usable

    // A class that asks for its own name while its initial property is made
    // still ends with one holder and one shared initial property.
    const CSSPropertyRef selfish = CSSProperty::sharedInitialPropertyForName(QStringLiteral("x-selfish"));
    ASSERT_TRUE(selfish);
    // Creating the initial property leads back into the registry for the same name. If the inner
    // and the outer call each stored an object, the second request could return a different one
    // from the first.
    EXPECT_EQ(selfish, CSSProperty::sharedInitialPropertyForName(QStringLiteral("x-selfish")));

    // One shared initial property per class whose initial value never varies.
    const CSSPropertyRef initial = CSSProperty::sharedInitialPropertyForName(QStringLiteral("x-float"));
    ASSERT_TRUE(initial);
    EXPECT_EQ(initial, CSSProperty::sharedInitialPropertyForName(QStringLiteral("x-float")));
    // Initial values rank as the user agent's, the lowest number among the origins used here.
    EXPECT_EQ(initial->origin(), kCSSOriginUserAgent);
    // Nothing was parsed to make this property, so there is no source text to report.
    EXPECT_TRUE(initial->valueString().isNull());
}

TEST_F(CSSPropertyTest, ParsingValues)
{
    // When made is false the other expectations are not looked at, which is why those rows can
    // leave text null.
    struct Row { const char *name; const char *value; bool made; bool inherited; bool important; const char *text; };
    // The value text is trimmed and keeps its case: "Right" stays so. A mark of importance is cut
    // off before the text is stored, and may have a space after "!" and capitals, as in "!
    // IMPORTANT". With "inherit" the text is kept whole, mark included. "red extra" is stored as
    // "red", the part that was read.
    const Row rows[] = {
        {"x-float", "  left   ", true, false, false, "left"},
        {"x-float", "Right !important", true, false, true, "Right"},
        {"x-float", "inherit !important", true, true, true, "inherit !important"},
        {"x-float", "initial", true, false, false, "initial"},
        {"x-float", "middle", false, false, false, nullptr},
        {"x-color", "#FF0000 ! IMPORTANT", true, false, true, "#FF0000"},
        {"x-color", "red extra", true, false, false, "red"},   // the base does not require the end
        {"x-nothing", "red", false, false, false, nullptr},
    };
    for (const Row &row : rows) {
        const CSSPropertyRef p = CSSProperty::propertyWithName(QString::fromLatin1(row.name),
                                                               QString::fromLatin1(row.value), kCSSOriginAuthor);
        EXPECT_EQ(bool(p), row.made) << row.value;
        // A refused value gives a null pointer, and the checks below would follow it.
        if (!p)
            continue;
        EXPECT_EQ(p->inherited(), row.inherited) << row.value;
        EXPECT_EQ(p->important(), row.important) << row.value;
        EXPECT_EQ(p->valueString(), QString::fromLatin1(row.text)) << row.value;
        EXPECT_EQ(p->origin(), kCSSOriginAuthor);
    }

    // The count is static and other tests add to it, so only its change across the next call means
    // anything.
    const int callsBefore = CSSProperty_x_color::sParseCalls;
    const CSSPropertyRef inherited = CSSProperty::propertyWithName(QStringLiteral("x-color"), QStringLiteral("inherit"), 1);
    ASSERT_TRUE(inherited);
    EXPECT_EQ(CSSProperty_x_color::sParseCalls, callsBefore);   // "inherit" never reaches the class's parser

    // A null value and a null name are both refused by returning null.
    EXPECT_FALSE(CSSProperty::propertyWithName(QStringLiteral("x-color"), QString(), 3));
    EXPECT_FALSE(CSSProperty::propertyWithName(QString(), QStringLiteral("red"), 3));
    // One object can't hold four sides, so a shorthand is refused here and has to go through
    // longhandPropertiesForProperty.
    EXPECT_FALSE(CSSProperty::propertyWithName(QStringLiteral("x-pad"), QStringLiteral("1px"), 3));   // a shorthand
}

TEST_F(CSSPropertyTest, InitialPropertiesAndCreationOrder)
{
    const CSSPropertyRef a = CSSProperty::initialPropertyWithName(QStringLiteral("x-float"), kCSSOriginHTMLAttribute);
    const CSSPropertyRef b = CSSProperty::initialPropertyWithName(QStringLiteral("x-float"), kCSSOriginHTMLAttribute);
    ASSERT_TRUE(a && b);
    // Each call makes a new object, unlike sharedInitialPropertyForName, so every one of them gets
    // an origin and a place in the order of creation for itself.
    EXPECT_NE(a, b);
    // The number grows with each property made, so it can settle which of two otherwise equal
    // declarations came later.
    EXPECT_LT(a->orderSpecified(), b->orderSpecified());
    EXPECT_EQ(a->origin(), kCSSOriginHTMLAttribute);
    // A shorthand has no initial property of its own, just as it has no single value.
    EXPECT_EQ(CSSProperty::initialPropertyWithName(QStringLiteral("x-pad"), 0), nullptr);

    // Every thread sees the counter strictly increase, and no two properties share a number.
    std::vector<std::vector<quint32>> orders(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < orders.size(); ++t) {
        // The index is captured by value, because the loop goes on to change it while the thread
        // is running.
        threads.emplace_back([&orders, t] {
            for (int i = 0; i < 500; ++i)
                orders[t].push_back(CSSProperty::initialPropertyWithName(QStringLiteral("x-color"), 0)->orderSpecified());
        });
    }
    // The lists may be read only after the threads have been joined.
    for (std::thread &t : threads)
        t.join();
    QSet<quint32> all;
    for (const auto &list : orders) {
        // is_sorted accepts equal neighbours, so on its own it shows no more than that the numbers
        // don't go down. The set below rules out repeats within a thread and between threads.
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
        for (quint32 o : list)
            all.insert(o);
    }
    // 4 threads with 500 properties each. A number handed out twice would leave the set smaller.
    EXPECT_EQ(all.size(), 2000);
}

TEST_F(CSSPropertyTest, ShorthandsExpandToLonghands)
{
    // The value is given once and goes to all four sides, so the result has four entries and none
    // called x-pad.
    const auto four = CSSProperty::longhandPropertiesForProperty(QStringLiteral("x-pad"), QStringLiteral("2px"), 3);
    ASSERT_TRUE(four);
    EXPECT_EQ(four->size(), 4);
    for (const QString &side : {QStringLiteral("x-pad-top"), QStringLiteral("x-pad-left")}) {
        const auto *pad = dynamic_cast<const CSSPropertyXPad *>(four->property(side).get());
        ASSERT_TRUE(pad) << side.toStdString();
        // Both sides are objects of the same class, so the name is what tells them apart.
        EXPECT_EQ(pad->name(), side);
        EXPECT_EQ(pad->length().value, 2.0);
    }
    const auto one = CSSProperty::longhandPropertiesForProperty(QStringLiteral("x-float"), QStringLiteral("left"), 3);
    ASSERT_TRUE(one);
    // A name that is already a longhand comes back as a dictionary of one, so callers can use this
    // function without knowing which kind they hold.
    EXPECT_EQ(one->names(), QStringList{QStringLiteral("x-float")});
    // A refused value gives no dictionary at all, not an empty one and not one with some of the
    // sides.
    EXPECT_FALSE(CSSProperty::longhandPropertiesForProperty(QStringLiteral("x-pad"), QStringLiteral("-1px"), 3));
    EXPECT_FALSE(CSSProperty::longhandPropertiesForProperty(QStringLiteral("x-none"), QStringLiteral("1"), 3));
    EXPECT_FALSE(CSSProperty::propertiesFromHTMLAttributesForElement(nullptr));
}

TEST_F(CSSPropertyTest, DescriptionsAndCopies)
{
    struct Row { const char *name; const char *value; int origin; const char *description; };
    // x-color writes its value in one form whatever the source was: "#00f" becomes rgb(0, 0, 255).
    // x-float shows its word as given. An origin outside 0 to 3 is still accepted when the
    // property is made and is described as UNKNOWN.
    const Row rows[] = {
        {"x-float", "left !important", 3, "x-float:left !important; (Origin - Author)"},
        {"x-color", "inherit", 0, "x-color:inherit; (Origin - User Agent)"},
        {"x-color", "#00f", 2, "x-color:rgb(0, 0, 255); (Origin - HTML Attribute)"},
        {"x-color", "red", 9, "x-color:rgb(255, 0, 0); (Origin - UNKNOWN)"},
        {"x-float", "right", 1, "x-float:right; (Origin - User Sheet)"},
    };
    for (const Row &row : rows) {
        const CSSPropertyRef p = CSSProperty::propertyWithName(QString::fromLatin1(row.name),
                                                               QString::fromLatin1(row.value), row.origin);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->description(), QString::fromLatin1(row.description));
    }

    // Held by a pointer that allows changes, since setValueFrom writes into the object. It starts
    // as black, so a value copied by mistake would show.
    std::shared_ptr<CSSProperty> target = CSSProperty::newInitialPropertyWithName(QStringLiteral("x-color"), 0);
    const CSSPropertyRef red = CSSProperty::propertyWithName(QStringLiteral("x-color"), QStringLiteral("red !important"), 3);
    const CSSPropertyRef left = CSSProperty::propertyWithName(QStringLiteral("x-float"), QStringLiteral("left"), 3);
    target->setValueFrom(*left);   // another class: nothing
    EXPECT_EQ(static_cast<CSSProperty_x_color &>(*target).color(), (SCSSRGBColor{0, 0, 0}));
    target->setValueFrom(*red);
    EXPECT_EQ(static_cast<CSSProperty_x_color &>(*target).color(), (SCSSRGBColor{255, 0, 0}));
    EXPECT_TRUE(target->important());
    // The value, its text and its importance come from the source, but the origin stays that of
    // the target. The source had origin 3.
    EXPECT_EQ(target->origin(), 0);
    EXPECT_EQ(target->valueString(), QStringLiteral("red"));
    // With no siblings there is nothing to adjust, and the property returns itself and not a copy.
    EXPECT_EQ(target->computedPropertyWithSiblingProperties({}, nullptr), target);
}

TEST_F(CSSPropertyTest, StandardizedURLs)
{
    auto image = std::make_shared<CSSProperty_x_image>(QStringLiteral("x-image"), QString(), 3);
    // Properties made by the parser get this from their sheet; here it is set by hand, because the
    // object is constructed directly.
    image->setBaseURL(QUrl(QStringLiteral("http://example.com/a/b/sheet.css")));
    struct Row { const char *text; const char *url; };
    // Dot segments are resolved and a leading slash starts from the host, so "/./c/../d.gif" ends
    // as /d.gif. An escape already present stays as it is while a bare space is encoded, so %20
    // doesn't turn into %2520. "%zz" is no valid escape and gives no URL.
    const Row rows[] = {
        {"../img/x.png", "http://example.com/a/img/x.png"},
        {"my%20pic and more.png", "http://example.com/a/b/my%20pic%20and%20more.png"},
        {"/./c/../d.gif", "http://example.com/d.gif"},
        {"caf\u00e9.png", "http://example.com/a/b/caf%C3%A9.png"},
        {"bad%zzescape", nullptr},
    };
    for (const Row &row : rows) {
        const std::optional<QUrl> url = image->standardizedURLForString(QString::fromUtf8(row.text));
        EXPECT_EQ(bool(url), row.url != nullptr) << row.text;
        // A mismatch in either direction has been reported above, so the text is compared only
        // when there is something on both sides.
        if (url && row.url) {
            // Fully encoded, because the default form may show spaces and accented letters decoded
            // and hide the difference under test.
            EXPECT_EQ(url->toString(QUrl::FullyEncoded), QString::fromLatin1(row.url)) << row.text;
        }
    }
    EXPECT_FALSE(image->standardizedURLForString(QString()));
}

// Runs in a child process: it fills the registry's memory of unknown names,
// which lasts for the life of the process.
TEST_F(CSSPropertyTest, InventedNamesDoNotGrowTheRegistryWithoutBound)
{
    // In this style the child starts the test program anew and runs just this test, so its
    // registry begins without what other tests in the parent put there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code alone, so every answer is folded into ok. 6000
    // unknown names go past the limit of 4096, and 10000 spellings of one class past 8192. Those
    // spellings end at 0x100 + 9999 = 0x280F, so the last name, with 0x3000, is new to a full
    // registry and must still give a property.
    EXPECT_EXIT(
        {
            bool ok = true;
            for (int i = 0; i < 6000; ++i)
                ok = ok && !CSSProperty::classForProperty(QStringLiteral("x-invented-%1").arg(i));
            ok = ok && CSSProperty::unimplementedProperties().size() <= 4096;
            // Known names still resolve.
            ok = ok && CSSProperty::classForProperty(QStringLiteral("x-float")) == &cssPropertyClass<CSSProperty_x_float>();
            ok = ok && CSSProperty::classForProperty(QStringLiteral("x-pad-right")) == &cssPropertyClass<CSSPropertyXPad>();
            // Ever new names of one class (the naming rule drops the non-ASCII letter).
            for (int i = 0; i < 10000; ++i)
                ok = ok && CSSProperty::classForProperty(QStringLiteral("x-float") + QChar(0x100 + i))
                               == &cssPropertyClass<CSSProperty_x_float>();
            ok = ok && CSSProperty::registeredPropertyClasses()->size() <= 8192;
            ok = ok && CSSProperty::propertyWithName(QStringLiteral("x-float") + QChar(0x3000), QStringLiteral("left"), 3);
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(CSSPropertyTest, DictionariesKeepOnePropertyPerName)
{
    const auto make = [](const char *name, const char *value) {
        return CSSProperty::propertyWithName(QString::fromLatin1(name), QString::fromLatin1(value), kCSSOriginAuthor);
    };
    CSSPropertyDictionary dictionary;
    const CSSPropertyRef left = make("x-float", "left");
    const CSSPropertyRef right = make("x-float", "right");
    const CSSPropertyRef pad = make("x-pad-right", "2px");
    ASSERT_TRUE(left && right && pad);
    dictionary.addProperty(left);
    dictionary.addProperty(pad);
    dictionary.addProperty(right);   // replaces left
    // Three were added, but two of them have the same name.
    EXPECT_EQ(dictionary.size(), 2);
    EXPECT_EQ(dictionary.property(QStringLiteral("x-float")), right);
    // Replacing one entry must leave its neighbour in place.
    EXPECT_EQ(dictionary.property(QStringLiteral("x-pad-right")), pad);
    EXPECT_FALSE(dictionary.property(QStringLiteral("x-never-made")));
    // A null name is simply not found.
    EXPECT_FALSE(dictionary.contains(QString()));
    QStringList names = dictionary.names();
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("x-float"), QStringLiteral("x-pad-right")}));
    // The iterator gives the name as its key, and that has to be the name the property itself
    // carries.
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it)
        EXPECT_EQ(it.key(), (*it)->name());

    CSSPropertyDictionary other;
    other.addProperty(left);
    // Incoming entries win over those already held: other had left and ends with right, like the
    // dictionary merged into it.
    other.merge(dictionary);
    EXPECT_TRUE(other == dictionary);
    other.removeProperty(QStringLiteral("x-float"));
    EXPECT_EQ(other.size(), 1);
    EXPECT_FALSE(other == dictionary);
    EXPECT_EQ(dictionary.size(), 2);   // a copy is its own
}

TEST_F(CSSPropertyTest, OverridesMergedInOnePassAsAddedOneByOne)
{
    // Each row: the base's names, then the overrides' names (made anew, so
    // a replaced value is told apart from the base's by identity).
    const auto make = [](const QString &name, const char *value) {
        return CSSProperty::propertyWithName(name, QString::fromLatin1(value), kCSSOriginAuthor);
    };
    struct Case
    {
        QStringList base;
        QStringList overrides;
    };
    const QString color = QStringLiteral("x-color"), top = QStringLiteral("x-pad-top"),
                  right = QStringLiteral("x-pad-right"), bottom = QStringLiteral("x-pad-bottom"),
                  left = QStringLiteral("x-pad-left"), floating = QStringLiteral("x-float");
    const Case cases[] = {
        {{}, {}},
        {{}, {top, floating}},
        {{color, top, right}, {}},
        {{color, top, right, bottom, left, floating}, {right}},             // one replaced in the middle
        {{color, top, right, bottom, left, floating}, {color, floating}},   // the first and the last
        {{top, bottom}, {color, right, left, floating}},                    // added between and around
        {{color, top, right, bottom, left, floating}, {color, top, right, bottom, left, floating}},
    };
    for (const Case &row : cases) {
        CSSPropertyDictionary base;
        for (const QString &name : row.base)
            base.addProperty(make(name, "1px"));
        // Built by adding one property after another, the plain way, and used as the measure for
        // the merge in one pass.
        CSSPropertyDictionary wanted = base;
        CSSPropertyDictionary overrides;
        for (const QString &name : row.overrides) {
            const CSSPropertyRef value = make(name, "2px");
            wanted.addProperty(value);
            // The same object goes into both dictionaries. A second one made from the same text
            // would be a different pointer and couldn't stand for the same override.
            overrides.addProperty(value);
        }
        // Passing the overrides through a dictionary puts them in its own order. The merge gets a
        // plain array and walks it beside the base, so the order in which a row lists its names
        // must not reach it.
        const std::vector<CSSPropertyRef> inOrder(overrides.begin(), overrides.end());
        CSSPropertyDictionary merged;
        merged.addProperty(make(color, "3px"));   // whatever it held goes
        merged.assignWithOverrides(base, inOrder.data(), qsizetype(inOrder.size()));
        EXPECT_TRUE(merged == wanted) << qPrintable(row.base.join(u',') + u'/' + row.overrides.join(u','));
        EXPECT_EQ(merged.size(), wanted.size());
    }
}

TEST_F(CSSPropertyTest, DictionariesFindEveryNameAfterAnyEdits)
{
    // Names whose keys are among the first (kept as bits beside the
    // entries) and names with later keys (searched for), edited in any
    // order: every look-up answers as a plain map of name to value would.
    QStringList candidates{QStringLiteral("color"), QStringLiteral("display"), QStringLiteral("margin-top"),
                           QStringLiteral("font-size"), QStringLiteral("border-left-width"),
                           QStringLiteral("x-float"), QStringLiteral("x-pad-top"), QStringLiteral("x-color")};
    // The naming rule drops the added letter, so these names share a class but have different
    // keys. There are 200 of them against 128 low keys, so they can't all fit among the low ones.
    for (int i = 0; i < 200; ++i)
        candidates << QStringLiteral("x-float") + QChar(0x2000 + i);
    QStringList low, high;
    for (const QString &name : candidates) {
        const CSSPropertyRef made = CSSProperty::propertyWithName(name, QStringLiteral("left"), kCSSOriginAuthor);
        // Not every candidate has a class that accepts "left"; those without one are left out.
        if (!made)
            continue;
        const quint32 key = made->nameKey();
        if (key >= 1 && key <= 128 && low.size() < 12)
            low << name;
        else if (key > 128 && key != CSSPropertyNameKeys::kOverflowKey && high.size() < 12)
            high << name;
    }
    // With one group missing, the test would pass while one of the two ways of finding a name went
    // untried.
    ASSERT_FALSE(low.isEmpty());
    ASSERT_FALSE(high.isEmpty());
    const QStringList names = low + high;

    CSSPropertyDictionary dictionary;
    // The plain map that the dictionary is measured against. Every edit below is made to both.
    QHash<QString, CSSPropertyRef> wanted;
    const auto check = [&](const CSSPropertyDictionary &d, int step) {
        ASSERT_EQ(d.size(), wanted.size()) << "step " << step;
        for (const QString &name : names) {
            // Null when the name is absent, so the same comparison covers names that must be found
            // and names that must not.
            const CSSPropertyRef expected = wanted.value(name);
            EXPECT_EQ(d.property(name), expected) << qPrintable(name) << " step " << step;
            const quint32 key = CSSPropertyNameKeys::keyForName(name);
            EXPECT_EQ(d.propertyForKey(key), expected) << qPrintable(name) << " step " << step;
            EXPECT_EQ(d.containsKey(key), bool(expected)) << qPrintable(name) << " step " << step;
        }
        quint32 previous = 0;
        // Checks that the entries lie in strictly rising order of key, which also shows that no
        // name is held twice. Starting from 0 means that a key of 0 would fail too.
        for (const CSSPropertyRef &value : d) {
            EXPECT_GT(value->nameKey(), previous) << "step " << step;
            previous = value->nameKey();
        }
    };
    // A fixed start gives the same series of edits in each run, so a step number in a failure
    // message can be found again.
    quint32 random = 12345;
    const auto next = [&random](quint32 bound) {
        random = random * 1103515245u + 12345u;
        // The high half is used because the low bits of a generator of this kind repeat after a
        // short period. The product wraps around, which is well defined for unsigned numbers.
        return (random >> 16) % bound;
    };
    for (int step = 0; step < 600; ++step) {
        const QString &name = names.at(qsizetype(next(quint32(names.size()))));
        // Six equal chances: three for adding, one each for removing, copying and merging.
        // Additions outweigh removals, so the dictionary fills up but names still come and go.
        switch (next(6)) {
        case 0:
        case 1:
        case 2: {
            // A new object each time, although the value is the same, so a stale entry left behind
            // after a replacement shows up as a different pointer.
            const CSSPropertyRef value = CSSProperty::propertyWithName(name, QStringLiteral("left"), kCSSOriginAuthor);
            ASSERT_TRUE(value);
            dictionary.addProperty(value);
            wanted.insert(name, value);
            break;
        }
        case 3:
            // The name may well be absent at this point; removing it then has to change nothing.
            dictionary.removeProperty(name);
            wanted.remove(name);
            break;
        case 4: {
            // The copy has to keep its entries while the original is emptied and then filled again
            // from it.
            CSSPropertyDictionary copy = dictionary;
            dictionary = CSSPropertyDictionary();
            EXPECT_TRUE(dictionary.isEmpty());
            EXPECT_FALSE(dictionary.property(name));
            dictionary = copy;
            break;
        }
        default: {
            // Merged in one pass over the dictionary's own values, one
            // name replaced.
            const CSSPropertyRef value = CSSProperty::propertyWithName(name, QStringLiteral("left"), kCSSOriginAuthor);
            ASSERT_TRUE(value);
            CSSPropertyDictionary merged;
            // The single override is passed as an array of one. The base is the dictionary under
            // test, so errors from earlier steps would carry over and be seen.
            merged.assignWithOverrides(dictionary, &value, 1);
            CSSPropertyDictionary moved = std::move(merged);
            // After the move the source must be truly empty, including whatever speeds up its
            // look-ups. If that were left behind, the next line could find a name whose entry is
            // gone.
            EXPECT_TRUE(merged.isEmpty());
            EXPECT_FALSE(merged.property(name));
            dictionary = std::move(moved);
            wanted.insert(name, value);
            break;
        }
        }
        // Checked after every step, so a failure names the edit that caused it and not a later
        // one.
        check(dictionary, step);
    }
}

TEST_F(CSSPropertyTest, DictionariesTellApartNamesBeyondTheKeyTable)
{
    // Names of one class past the key table's bound share one key and are
    // still found, replaced and removed by their text.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A full key table would last into other tests, hence the child. With 16 names beyond the
    // bound, the last 12 used here share the overflow key. One keyed name and the last 8 make 9
    // entries, and again replaces one of them. Of the three overrides only earlier, the twelfth
    // from the end, is new, so the merge gives 10. Removing the last name takes the unmerged
    // dictionary from 9 to 8.
    EXPECT_EXIT(
        {
            bool ok = true;
            std::vector<CSSPropertyRef> made;
            for (int i = 0; i < int(CSSPropertyNameKeys::kMaxKeys) + 16; ++i)
                made.push_back(CSSProperty::propertyWithName(QStringLiteral("x-float") + QChar(0x100 + i),
                                                             QStringLiteral("left"), kCSSOriginAuthor));
            ok = ok && made.back() && made.back()->nameKey() == CSSPropertyNameKeys::kOverflowKey;
            CSSPropertyDictionary dictionary;
            const CSSPropertyRef keyed = CSSProperty::propertyWithName(QStringLiteral("x-float"), QStringLiteral("left"), 3);
            dictionary.addProperty(keyed);
            for (size_t i = made.size() - 8; i < made.size(); ++i)
                dictionary.addProperty(made[i]);
            const CSSPropertyRef again =
                CSSProperty::propertyWithName(made[made.size() - 3]->name(), QStringLiteral("right"), 3);
            dictionary.addProperty(again);
            ok = ok && dictionary.size() == 9;
            ok = ok && dictionary.property(again->name()) == again;
            ok = ok && dictionary.property(made.back()->name()) == made.back();
            ok = ok && dictionary.property(QStringLiteral("x-float")) == keyed;
            ok = ok && !dictionary.property(QStringLiteral("x-float") + QChar(0x3000));
            // Merged in one pass, names without a key of their own take
            // their places by their text as they do one by one.
            CSSPropertyDictionary wanted = dictionary;
            const CSSPropertyRef firstAgain =
                CSSProperty::propertyWithName(made[made.size() - 8]->name(), QStringLiteral("none"), 3);
            const CSSPropertyRef earlier =
                CSSProperty::propertyWithName(made[made.size() - 12]->name(), QStringLiteral("none"), 3);
            CSSPropertyDictionary overrides;
            for (const CSSPropertyRef &value : {firstAgain, earlier, keyed}) {
                // One by one into wanted, and as a group through overrides, with the same objects,
                // so that the two results can be compared.
                wanted.addProperty(value);
                overrides.addProperty(value);
            }
            const std::vector<CSSPropertyRef> inOrder(overrides.begin(), overrides.end());
            CSSPropertyDictionary merged;
            merged.assignWithOverrides(dictionary, inOrder.data(), qsizetype(inOrder.size()));
            ok = ok && merged == wanted && merged.size() == 10;
            dictionary.removeProperty(made.back()->name());
            ok = ok && dictionary.size() == 8 && !dictionary.contains(made.back()->name());
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace

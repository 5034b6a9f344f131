#include "dom/style/CSSCascade.h"

#include "dom/css/CSSParser.h"
#include "dom/css/CSSProperty.h"
#include "dom/css/CSSSimpleSelectorPortion.h"
#include "dom/css/CSS_selector.h"
#include "dom/css/CSS_simple_selector.h"
#include "dom/html/HTMLDocumentTree.h"
#include "dom/html/nodes/HTMLElementNode.h"
#include "dom/style/CSSCascadeState_p.h"
#include "dom/style/CSSResolvedProperty.h"
#include "dom/style/HTMLElementStyleCache_p.h"
#include "dom/style/HTMLElementStyles.h"

#include <algorithm>

// ---------------------------------------------------------------- the rule-set index

namespace {

QString asciiLower(const QString &text)
{
    QString lowered = text;
    for (QChar &c : lowered) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    return lowered;
}

// The key that a subject portion requires of every element it matches, checked
// against a stand-in element so that the index can never leave out a rule set
// that would match.
enum class KeyKind { None, Id, Class, Kind };

struct SubjectKey
{
    KeyKind kind = KeyKind::None;
    QString text;
    quint32 classHash = 0;
    qint32 elementKind = 0;
};

SubjectKey keyForPortion(const CSSSimpleSelectorPortion &portion)
{
    SubjectKey key;
    if (const auto *name = dynamic_cast<const CSSSimpleSelectorPortion_element_name *>(&portion)) {
        if (!name->isUniversalSelector() && name->elementKind() > EHTMLElement_FlatTreeRoot
            && name->elementKind() < EHTMLElement_Count) {
            key.kind = KeyKind::Kind;
            key.elementKind = name->elementKind();
        }
        return key;
    }
    const bool isId = dynamic_cast<const CSSSimpleSelectorPortion_HASH *>(&portion);
    const bool isClass = dynamic_cast<const CSSSimpleSelectorPortion_class *>(&portion);
    if (!isId && !isClass)
        return key;
    const QString description = portion.description();
    if (description.size() < 2)
        return key;
    const QString value = description.mid(1);
    const QString lowered = asciiLower(value);
    // A stand-in that holds exactly the key must match, or the key is not
    // what the portion tests.
    HTMLAttributes attributes{{isId ? QStringLiteral("id") : QStringLiteral("class"), value}};
    MQTreeNodeRef<HTMLElementNode> standIn = HTMLElementNode::initWithElementKind(EHTMLElement_DIV, attributes);
    if (!standIn || !portion.matchesForElement(standIn.get()))
        return key;
    if (isId) {
        key.kind = KeyKind::Id;
        key.text = lowered;
    } else {
        if (lowered.contains(u' '))
            return key;
        key.kind = KeyKind::Class;
        key.classHash = HTMLElementNode::classNameHash(lowered);
    }
    return key;
}

} // namespace

CSSCascadeState::CSSCascadeState(CSSParser *parserIn, const QList<CSSRuleSetRef> &ruleSets)
    : parser(parserIn),
      fixedRuleSets(ruleSets),
      mByKind(EHTMLElement_Count)
{
    for (qsizetype i = 0; i < fixedRuleSets.size(); ++i) {
        const int index = int(i);
        const CSS_selector &selector = fixedRuleSets.at(i)->selector();
        SubjectKey best;
        if (!selector.simpleSelectors().empty()) {
            // The most selective test of the subject: an id, else a class, else a name.
            for (const CSSSimpleSelectorPortionPtr &portion : selector.simpleSelectors().back()->portions()) {
                const SubjectKey key = keyForPortion(*portion);
                if (key.kind == KeyKind::Id || (key.kind == KeyKind::Class && best.kind != KeyKind::Id)
                    || (key.kind == KeyKind::Kind && best.kind == KeyKind::None))
                    best = key;
            }
        }
        switch (best.kind) {
        case KeyKind::Id: mById[best.text].push_back(index); break;
        case KeyKind::Class: mByClass[best.classHash].push_back(index); break;
        case KeyKind::Kind: mByKind[size_t(best.elementKind)].push_back(index); break;
        case KeyKind::None: mUniversal.push_back(index); break;
        }
    }
}

void CSSCascadeState::matchingRuleSets(const HTMLElementNode *element, std::vector<int> &matched) const
{
    std::vector<int> candidates;
    const auto add = [&candidates](const std::vector<int> &list) {
        candidates.insert(candidates.end(), list.begin(), list.end());
    };
    add(mUniversal);
    const qint32 kind = element->elementKind();
    if (kind >= 0 && kind < EHTMLElement_Count)
        add(mByKind[size_t(kind)]);
    if (!mById.isEmpty()) {
        const QString id = element->attributeForKey(u"id");
        if (!id.isEmpty()) {
            const auto it = mById.constFind(asciiLower(id));
            if (it != mById.constEnd())
                add(*it);
        }
    }
    if (!mByClass.isEmpty()) {
        const QString classes = element->classAttribute();
        if (!classes.isEmpty()) {
            const QString lowered = asciiLower(classes);
            for (QStringView piece : QStringView(lowered).split(QLatin1Char(' '))) {
                const auto it = mByClass.constFind(HTMLElementNode::classNameHash(piece));
                if (it != mByClass.constEnd())
                    add(*it);
            }
        }
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    matched.clear();
    for (int index : candidates) {
        if (fixedRuleSets.at(index)->selector().matchesForElement(element))
            matched.push_back(index);
    }
}

namespace {

// The cascade state of the element's page for the parser: kept on the
// document tree, made at the first cascade that finds rule sets, and made
// again if the parser's list has changed since.
CSSCascadeState *cascadeStateFor(CSSParser *parser, const HTMLElementNode *element,
                                 std::unique_ptr<CSSCascadeState> &scratch)
{
    if (!parser || parser->ruleSets().isEmpty())
        return nullptr;
    const HTMLDocumentTree *tree = element->owningDocumentTree();
    if (!tree) {
        scratch = std::make_unique<CSSCascadeState>(parser, parser->ruleSets());
        return scratch.get();
    }
    HTMLElementStyleCache &cache = HTMLElementStyleCache::of(tree);
    if (!cache.cascade || cache.cascade->parser != parser
        || cache.cascade->fixedRuleSets.size() != parser->ruleSets().size())
        cache.cascade = std::make_unique<CSSCascadeState>(parser, parser->ruleSets());
    return cache.cascade.get();
}

} // namespace

// ---------------------------------------------------------------- explicit properties

CSSPropertyDictionaryRef CSSCascade::calculateExplicitPropertiesForElement(CSSParser *parser,
                                                                           const HTMLElementNode *element)
{
    if (!element)
        return nullptr;
    std::unique_ptr<CSSCascadeState> scratch;
    CSSCascadeState *state = cascadeStateFor(parser, element, scratch);
    const CSSRuleSetRef inlineRuleSet = HTMLElementStyles::inlineCSSRuleSet(element);
    if (!state && !inlineRuleSet)
        return nullptr;

    std::vector<int> matched;
    if (state)
        state->matchingRuleSets(element, matched);

    QByteArray shareKey;
    if (!inlineRuleSet && state) {
        shareKey = QByteArray(reinterpret_cast<const char *>(matched.data()), qsizetype(matched.size() * sizeof(int)));
        const auto it = state->explicitByRuleSets.constFind(shareKey);
        if (it != state->explicitByRuleSets.constEnd())
            return *it;
    }

    std::vector<CSSResolvedProperty> resolved;
    if (inlineRuleSet) {
        for (const CSSPropertyRef &property : inlineRuleSet->properties())
            resolved.emplace_back(&inlineRuleSet->selector(), property.get());
    }
    for (int index : matched) {
        const CSSRuleSet &ruleSet = *state->fixedRuleSets.at(index);
        for (const CSSPropertyRef &property : ruleSet.properties())
            resolved.emplace_back(&ruleSet.selector(), property.get());
    }

    CSSPropertyDictionaryRef result;
    if (!resolved.empty()) {
        std::stable_sort(resolved.begin(), resolved.end());
        CSSPropertyDictionary dictionary;
        for (const CSSResolvedProperty &entry : resolved)
            dictionary.addProperty(entry.property()->shared_from_this());
        result = std::make_shared<const CSSPropertyDictionary>(std::move(dictionary));
    }
    if (!shareKey.isNull() || (!inlineRuleSet && state))
        state->explicitByRuleSets.insert(shareKey, result);
    return result;
}

// ---------------------------------------------------------------- computed properties

namespace {

// The snapshot of longhands as a list, made once per snapshot and thread.
struct LonghandPlan
{
    struct Entry
    {
        QString name;
        const PropertyClassHolder *holder;
    };
    std::shared_ptr<const CSSRegisteredPropertyClasses> snapshot;
    std::vector<Entry> entries;
};

const LonghandPlan &longhandPlan()
{
    thread_local LonghandPlan plan;
    std::shared_ptr<const CSSRegisteredPropertyClasses> snapshot = CSSProperty::registeredPropertyClasses();
    if (plan.snapshot != snapshot) {
        plan.snapshot = snapshot;
        plan.entries.clear();
        for (auto it = snapshot->constBegin(); it != snapshot->constEnd(); ++it)
            plan.entries.push_back({it.key(), it.value()});
    }
    return plan;
}

// Dependencies are declared by the property classes and form no cycle; the
// bound only guards against a class that would declare one.
constexpr int kMaxDependencyDepth = 16;

} // namespace

void CSSCascade::ensurePropertyDictionary(CSSPropertyDictionary &dictionary, const CSSProperty &property,
                                          const HTMLElementNode *element,
                                          const CSSPropertyDictionary *parentProperties, int nestingLevel)
{
    const QStringList keys = property.keysOfSiblingPropertiesNeededToCompute();
    if (keys.isEmpty() || nestingLevel > kMaxDependencyDepth)
        return;
    for (const QString &key : keys) {
        if (key == property.name())
            continue;
        const CSSPropertyRef sibling = dictionary.property(key);
        if (!sibling || !sibling->mightNeedComputing())
            continue;
        ensurePropertyDictionary(dictionary, *sibling, element, parentProperties, nestingLevel + 1);
        const CSSPropertyRef computed = sibling->computedPropertyForElement(element, dictionary, parentProperties);
        if (computed && computed != sibling)
            dictionary.addProperty(computed);
    }
}

CSSPropertyDictionaryRef CSSCascade::calculateComputedPropertiesForElement(CSSParser *parser,
                                                                           const HTMLElementNode *element)
{
    if (!element || element->elementKind() == EHTMLElement_PseudoRoot)
        return nullptr;

    const LonghandPlan &plan = longhandPlan();
    const CSSPropertyDictionaryRef explicitProperties = HTMLElementStyles::explicitCSSProperties(element);
    const HTMLElementNode *parent = element->parentElement();
    const CSSPropertyDictionaryRef parentRef = parent && parent->elementKind() != EHTMLElement_PseudoRoot
                                                   ? HTMLElementStyles::computedCSSProperties(parent)
                                                   : nullptr;
    const CSSPropertyDictionary *parentProperties = parentRef.get();

    // Elements of one kind under one parent with the same explicit
    // properties compute alike: the sibling items of a list share one style.
    std::unique_ptr<CSSCascadeState> scratch;
    CSSCascadeState *state = element->owningDocumentTree() ? cascadeStateFor(parser, element, scratch) : nullptr;
    const CSSCascadeState::ComputedKey key{parentProperties, explicitProperties.get(), element->elementKind()};
    if (state) {
        const auto it = state->computedByInputs.constFind(key);
        if (it != state->computedByInputs.constEnd())
            return *it;
    }

    CSSPropertyDictionary dictionary;
    // First pass: the explicit value, the parent's where the property
    // inherits, else the initial value.
    for (const LonghandPlan::Entry &entry : plan.entries) {
        const CSSPropertyRef own = explicitProperties ? explicitProperties->property(entry.name) : nullptr;
        const bool inherits = own ? own->inherited()
                                  : entry.holder->mPropertyClass->implicitlyInheritedForElement(element);
        if (inherits && parentProperties) {
            const CSSPropertyRef inherited = parentProperties->property(entry.name);
            if (inherited && !inherited->inherited()) {
                dictionary.addProperty(inherited);
                continue;
            }
        }
        if (own) {
            dictionary.addProperty(own);
            continue;
        }
        CSSPropertyRef initial = entry.holder->mImmutableInitialProperty;
        if (!initial)
            initial = CSSProperty::initialPropertyWithName(entry.name, kCSSOriginUserAgent);
        if (initial)
            dictionary.addProperty(initial);
    }

    // Second pass: relative values resolved, dependencies first.
    for (const LonghandPlan::Entry &entry : plan.entries) {
        const CSSPropertyRef property = dictionary.property(entry.name);
        if (!property || !property->mightNeedComputing())
            continue;
        ensurePropertyDictionary(dictionary, *property, element, parentProperties, 0);
        const CSSPropertyRef computed = property->computedPropertyForElement(element, dictionary, parentProperties);
        if (computed && computed != property)
            dictionary.addProperty(computed);
    }

    auto result = std::make_shared<const CSSPropertyDictionary>(std::move(dictionary));
    if (state)
        state->computedByInputs.insert(key, result);
    return result;
}

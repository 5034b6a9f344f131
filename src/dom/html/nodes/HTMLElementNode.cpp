#include "dom/html/nodes/HTMLElementNode.h"

#include <algorithm>

#include "dom/fundamentals/MQScannerTraits.h"
#include "dom/tree/MQTreeEnumerator.h"

#include <QHash>
#include <QVarLengthArray>

#include <new>
#include <vector>

qint32 HTMLElementNode::elementKindFromString(QStringView name)
{
    if (name.isEmpty() || name.size() > 12)
        return EHTMLElement_Unknown;
    char latin1[12];
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        if (c > 127)
            return EHTMLElement_Unknown;
        latin1[i] = char(c);
    }
    return ElementKindForName(QByteArrayView(latin1, name.size()));
}

qint32 HTMLElementNode::elementKindFromString(QByteArrayView name)
{
    return ElementKindForName(name);
}

MQTreeNodeRef<HTMLElementNode> HTMLElementNode::initWithName(QStringView name, const HTMLAttributes &attributes)
{
    return initWithElementKind(elementKindFromString(name), attributes);
}

MQTreeNodeRef<HTMLElementNode> HTMLElementNode::initWithElementKind(qint32 kind, const HTMLAttributes &attributes)
{
    return initWithElementInfo(ElementInfoForElement(kind), attributes);
}

MQTreeNodeRef<HTMLElementNode> HTMLElementNode::initWithElementInfo(const SHTMLElementInfo *info,
                                                                    HTMLAttributes attributes)
{
    if (!info || info->infoElement == EHTMLElement_Unknown)
        return {};
    return MQTreeNodeRef<HTMLElementNode>(new HTMLElementNode(info, std::move(attributes)));
}

namespace {

// The class name hash: one multiply a character, then a mix of the bits, so
// that the page's bytes and a string's characters hash alike without either
// being copied into the other's form first.
constexpr quint32 kClassHashStart = 0x811C9DC5u;

inline quint32 classHashStep(quint32 hash, char16_t c)
{
    return (hash ^ c) * 0x01000193u;
}

inline quint32 classHashEnd(quint32 hash)
{
    hash ^= hash >> 16;
    hash *= 0x85EBCA6Bu;
    hash ^= hash >> 13;
    hash *= 0xC2B2AE35u;
    hash ^= hash >> 16;
    return hash;
}

inline char16_t lowerASCII(char16_t c)
{
    return char16_t(c - u'A') < 26u ? char16_t(c + 32) : c;
}

} // namespace

quint32 HTMLElementNode::classNameHash(QStringView lowerCaseName)
{
    quint32 hash = kClassHashStart;
    for (const QChar c : lowerCaseName)
        hash = classHashStep(hash, c.unicode());
    return classHashEnd(hash);
}

struct HTMLElementNode::ClassInfo
{
    // One class name: the hash of its lower-case form and where it stands
    // in the attribute. Sorted by hash, so that an element of thousands of
    // classes finds one without reading them all.
    struct Piece
    {
        quint32 hash;
        quint32 start;
        quint32 length;
        bool operator<(const Piece &other) const { return hash < other.hash; }
    };
    // The attribute: the page's own bytes when it is a range of them (no
    // string is made of them), else a string.
    QString classAttribute;
    const char *latin1 = nullptr;
    quint32 latin1Length = 0;
    // Most elements have a few classes: kept in the record, one allocation.
    QVarLengthArray<Piece, 3> pieces;
    bool inArena = false;

    char16_t at(qsizetype index) const
    {
        return latin1 ? char16_t(uchar(latin1[index])) : classAttribute[index].unicode();
    }

    // What every element without a class attribute shares.
    static const ClassInfo *none()
    {
        static const ClassInfo kNone;
        return &kNone;
    }
};

struct HTMLElementNode::Extras
{
    ~Extras()
    {
        ClassInfo *info = classInfo.load(std::memory_order_relaxed);
        if (info != ClassInfo::none())
            destroyRecord(info);
    }
    std::unique_ptr<HTMLElementCSSCache> cssCache;
    std::atomic<ClassInfo *> classInfo{nullptr};
    bool inArena = false;
};

namespace {

// A record of an element's, from its arena when it has one (freed with the
// page) or else a heap block.
template <class Record>
Record *makeRecord(const HTMLTreeNode *owner)
{
    if (HTMLNodeArena *arena = HTMLNodeArena::arenaOfNode(owner)) {
        if (void *block = arena->allocateLate(sizeof(Record))) {
            Record *record = new (block) Record;
            record->inArena = true;
            return record;
        }
    }
    return new Record;
}

} // namespace

template <class Record>
void HTMLElementNode::destroyRecord(Record *record)
{
    if (!record)
        return;
    if (record->inArena)
        record->~Record();
    else
        delete record;
}

HTMLElementNode::HTMLElementNode(const SHTMLElementInfo *info, HTMLAttributes attributes)
    : mAttributes(std::move(attributes))
{
    mSubclassFlags |= kIsElement;
    if (info >= kHTMLElementInfo && info < kHTMLElementInfo + EHTMLElement_Count)
        mSubclassBits = quint16(info - kHTMLElementInfo);
    else if (info >= kHTMLElementAliasInfo && info < kHTMLElementAliasInfo + kHTMLElementAliasCount)
        mSubclassBits = quint16(EHTMLElement_Count + (info - kHTMLElementAliasInfo));
    else
        mSubclassBits = quint16(info->infoElement);   // a row of no table stands for its kind's
}

HTMLElementNode::~HTMLElementNode()
{
    destroyRecord(mExtras.load(std::memory_order_relaxed));
}

// Made on first use and published at once, as the class names are: both
// threads may ask.
HTMLElementNode::Extras &HTMLElementNode::extras() const
{
    if (Extras *extras = mExtras.load(std::memory_order_acquire))
        return *extras;
    Extras *made = makeRecord<Extras>(this);
    Extras *expected = nullptr;
    if (mExtras.compare_exchange_strong(expected, made, std::memory_order_acq_rel))
        return *made;
    destroyRecord(made);
    return *expected;
}

HTMLElementCSSCache *HTMLElementNode::cssCache() const
{
    const Extras *extras = mExtras.load(std::memory_order_acquire);
    return extras ? extras->cssCache.get() : nullptr;
}

void HTMLElementNode::setCSSCache(std::unique_ptr<HTMLElementCSSCache> cache)
{
    extras().cssCache = std::move(cache);
}

void HTMLElementNode::setAttributes(const HTMLAttributes &attributes)
{
    mAttributes = attributes;
}

QString HTMLElementNode::attributeForKey(QStringView name) const
{
    if (name.isNull())
        return QString();
    return mAttributes.value(name);
}

static QString asciiLower(const QString &text)
{
    QString lowered = text;
    for (QChar &c : lowered) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    }
    return lowered;
}

QString HTMLElementNode::lowercaseAttributeForKey(QStringView name) const
{
    const QString value = attributeForKey(name);
    return value.isNull() ? value : asciiLower(value);
}

QString HTMLElementNode::URLStringAttributeForKey(QStringView name) const
{
    return mAttributes.URLStringForHTMLAttributeKey(name);
}

// Made whole, then published at once: both threads may ask an element for
// its classes (the renderer and a cascade on another thread), and the one
// that loses the race drops its copy.
const HTMLElementNode::ClassInfo &HTMLElementNode::classInfo() const
{
    // Asked several times an element by the cascade: once made, the record
    // is two loads away, without the frame of the work that makes it.
    if (const Extras *extras = mExtras.load(std::memory_order_acquire)) {
        if (const ClassInfo *info = extras->classInfo.load(std::memory_order_acquire))
            return *info;
    }
    return [this]() __attribute__((noinline)) -> const ClassInfo & {
        std::atomic<ClassInfo *> &slot = extras().classInfo;
        if (const ClassInfo *info = slot.load(std::memory_order_acquire))
            return *info;
        QByteArrayView bytes;
        const HTMLAttributes::EPageValue fromPage = mAttributes.pageClassValue(&bytes);
        QString classes;
        if (fromPage == HTMLAttributes::kNotBytes)
            classes = mAttributes.value(u"class");
        if (fromPage == HTMLAttributes::kAbsent || (fromPage == HTMLAttributes::kNotBytes && classes.isNull())) {
            // Every racer publishes the same shared record.
            ClassInfo *none = const_cast<ClassInfo *>(ClassInfo::none());
            ClassInfo *expected = nullptr;
            slot.compare_exchange_strong(expected, none, std::memory_order_acq_rel);
            return expected ? *expected : *none;
        }
        ClassInfo *made = makeRecord<ClassInfo>(this);
        auto &pieces = made->pieces;
        // Each name hashed in lower case as it is read: split at spaces (an
        // empty name between two spaces counts as one), one pass over the
        // page's bytes or the string's characters.
        const auto split = [&pieces](const auto *text, qsizetype size) {
            qsizetype start = 0;
            for (;;) {
                quint32 hash = kClassHashStart;
                qsizetype end = start;
                for (; end < size && text[end] != ' '; ++end)
                    hash = classHashStep(hash, lowerASCII(char16_t(text[end])));
                pieces.push_back({classHashEnd(hash), quint32(start), quint32(end - start)});
                if (end == size)
                    break;
                start = end + 1;
            }
        };
        if (fromPage == HTMLAttributes::kPageBytes) {
            made->latin1 = bytes.data();
            made->latin1Length = quint32(bytes.size());
            split(reinterpret_cast<const uchar *>(bytes.data()), bytes.size());
        } else {
            made->classAttribute = classes;
            split(made->classAttribute.utf16(), made->classAttribute.size());
        }
        // In hash order; most elements have one to three names, sorted in
        // place without the general sort's set-up.
        if (pieces.size() > 8) {
            std::sort(pieces.begin(), pieces.end());
        } else {
            for (qsizetype i = 1; i < pieces.size(); ++i) {
                const ClassInfo::Piece piece = pieces[i];
                qsizetype j = i;
                for (; j > 0 && piece < pieces[j - 1]; --j)
                    pieces[j] = pieces[j - 1];
                pieces[j] = piece;
            }
        }
        ClassInfo *expected = nullptr;
        if (slot.compare_exchange_strong(expected, made, std::memory_order_acq_rel))
            return *made;
        destroyRecord(made);
        return *expected;
    }();
}

QString HTMLElementNode::classAttribute() const
{
    const ClassInfo &info = classInfo();
    if (!info.latin1)
        return info.classAttribute;
    return info.latin1Length ? QString::fromLatin1(info.latin1, qsizetype(info.latin1Length)) : QStringLiteral("");
}

bool HTMLElementNode::hasClassWithHash(quint32 hash) const
{
    const auto &pieces = classInfo().pieces;
    const auto it = std::lower_bound(pieces.begin(), pieces.end(), ClassInfo::Piece{hash, 0, 0});
    return it != pieces.end() && it->hash == hash;
}

qsizetype HTMLElementNode::classHashCount() const
{
    return qsizetype(classInfo().pieces.size());
}

quint32 HTMLElementNode::classHashAt(qsizetype index) const
{
    return classInfo().pieces[size_t(index)].hash;
}

namespace {
thread_local quint64 tClassNamesCompared = 0;
}

quint64 HTMLElementNode::classNamesCompared()
{
    return tClassNamesCompared;
}

bool HTMLElementNode::hasClassNamed(QStringView name, quint32 hash) const
{
    const ClassInfo &info = classInfo();
    auto it = std::lower_bound(info.pieces.begin(), info.pieces.end(), ClassInfo::Piece{hash, 0, 0});
    for (; it != info.pieces.end() && it->hash == hash; ++it) {
        ++tClassNamesCompared;
        if (qsizetype(it->length) != name.size())
            continue;
        qsizetype i = 0;
        while (i < qsizetype(it->length)
               && MQToLowerASCII(info.at(it->start + i)) == MQToLowerASCII(name[i].unicode()))
            ++i;
        if (i == it->length)
            return true;
    }
    return false;
}

HTMLElementNode *HTMLElementNode::firstChildElement() const
{
    return static_cast<HTMLElementNode *>(firstChildEntityOfKind(EHTMLEntity_StartTag));
}

HTMLElementNode *HTMLElementNode::lastChildElement() const
{
    return static_cast<HTMLElementNode *>(lastChildEntityOfKind(EHTMLEntity_StartTag));
}

HTMLElementNode *HTMLElementNode::nextSiblingElement() const
{
    return static_cast<HTMLElementNode *>(nextSiblingEntityOfKind(EHTMLEntity_StartTag));
}

HTMLElementNode *HTMLElementNode::previousSiblingElement() const
{
    return static_cast<HTMLElementNode *>(previousSiblingEntityOfKind(EHTMLEntity_StartTag));
}

HTMLElementNode *HTMLElementNode::parentElement() const
{
    HTMLTreeNode *node = parentNode();
    return node && node->isElement() ? static_cast<HTMLElementNode *>(node) : nullptr;
}

HTMLElementNode *HTMLElementNode::firstChildElementOfKind(qint32 kind) const
{
    if (kind == EHTMLElement_Unknown)
        return nullptr;
    for (HTMLElementNode *e = firstChildElement(); e; e = e->nextSiblingElement()) {
        if (e->elementKind() == kind)
            return e;
    }
    return nullptr;
}

HTMLElementNode *HTMLElementNode::lastChildElementOfKind(qint32 kind) const
{
    if (kind == EHTMLElement_Unknown)
        return nullptr;
    for (HTMLElementNode *e = lastChildElement(); e; e = e->previousSiblingElement()) {
        if (e->elementKind() == kind)
            return e;
    }
    return nullptr;
}

HTMLElementNode *HTMLElementNode::nextSiblingElementOfKind(qint32 kind) const
{
    if (kind == EHTMLElement_Unknown)
        return nullptr;
    for (HTMLElementNode *e = nextSiblingElement(); e; e = e->nextSiblingElement()) {
        if (e->elementKind() == kind)
            return e;
    }
    return nullptr;
}

HTMLElementNode *HTMLElementNode::previousSiblingElementOfKind(qint32 kind) const
{
    if (kind == EHTMLElement_Unknown)
        return nullptr;
    for (HTMLElementNode *e = previousSiblingElement(); e; e = e->previousSiblingElement()) {
        if (e->elementKind() == kind)
            return e;
    }
    return nullptr;
}

HTMLElementNode *HTMLElementNode::ancestorElementOfKind(qint32 kind, quint32 *levelsBack) const
{
    quint32 level = 0;
    for (const HTMLTreeNode *node = this; node; node = node->parentNode(), ++level) {
        if (node->entityKind() == EHTMLEntity_StartTag && node->elementKind() == kind) {
            if (levelsBack)
                *levelsBack = level;
            return const_cast<HTMLElementNode *>(static_cast<const HTMLElementNode *>(node));
        }
    }
    if (levelsBack)
        *levelsBack = kNotFound;
    return nullptr;
}

HTMLElementNode *HTMLElementNode::tableOfTablePart() const
{
    // The parser makes a cell's parent a row and a row's parent a row group
    // or its table (a FORM may stand between them); anything else ends the
    // walk, so that a cell never looks past its own table.
    const HTMLTreeNode *node = this;
    for (int step = 0; node && node->entityKind() == EHTMLEntity_StartTag && step < 8; ++step) {
        switch (node->elementKind()) {
        case EHTMLElement_TABLE:
            return const_cast<HTMLElementNode *>(static_cast<const HTMLElementNode *>(node));
        case EHTMLElement_TD:
        case EHTMLElement_TH:
        case EHTMLElement_TR:
        case EHTMLElement_THEAD:
        case EHTMLElement_TBODY:
        case EHTMLElement_TFOOT:
        case EHTMLElement_FORM:
            node = node->parentNode();
            break;
        default:
            return nullptr;
        }
    }
    return nullptr;
}

HTMLElementNode *HTMLElementNode::findSubElementOfKind(qint32 kind, qint32 traversal) const
{
    if (kind == EHTMLElement_Unknown)
        return nullptr;
    MQTreeNode *root = const_cast<HTMLElementNode *>(this);
    for (MQTreeNode *node = root; node;) {
        auto *html = static_cast<HTMLTreeNode *>(node);
        if (html->entityKind() == EHTMLEntity_StartTag && html->elementKind() == kind)
            return static_cast<HTMLElementNode *>(html);
        if (traversal == DepthFirst)
            node = node->nextDepthFirstNodeWithRoot(root);
        else if (traversal == BreadthFirst)
            node = node->nextBreadthFirstNodeWithRoot(root);
        else
            node = nullptr;
    }
    return nullptr;
}

void HTMLElementNode::mergeAttributes(const HTMLAttributes &attributes)
{
    if (attributes.isEmpty())
        return;
    if (mAttributes.isEmpty()) {
        mAttributes = attributes;
        return;
    }
    // In place: «<body a1>» ... «<body a20000>» would otherwise copy the
    // growing list once per tag.
    for (const HTMLAttribute &attribute : attributes)
        mAttributes.insert(attribute.name, attribute.value);
}

HTMLElementNode *HTMLElementNode::mergeAllChildElementsOfKind(qint32 kind)
{
    HTMLElementNode *first = firstChildElementOfKind(kind);
    if (!first)
        return nullptr;
    HTMLElementNode *later = first->nextSiblingElementOfKind(kind);
    while (later) {
        HTMLElementNode *next = later->nextSiblingElementOfKind(kind);
        later->moveAllChildrenToNode(first);
        if (!first->hasRange())
            first->setRange(later->range());
        first->mergeAttributes(later->attributes());
        later->remove();
        later = next;
    }
    return first;
}

static QString hexIdentity(const void *p)
{
    return QStringLiteral("0x%1").arg(quintptr(p), 0, 16);
}

QString HTMLElementNode::description() const
{
    return QStringLiteral("<%1> %2 p:%3 %4 %5 %6")
        .arg(elementName(), hexIdentity(this), hexIdentity(parent()), range().toString(),
             mEndTagRange.toString(), mAttributes.description());
}

QString HTMLElementNode::closingDescription() const
{
    return QStringLiteral("</%1> %2").arg(elementName(), hexIdentity(this));
}

QString HTMLElementNode::nodeDescription() const
{
    return description();
}

QString HTMLElementNode::descriptionForDOMInspector() const
{
    return QStringLiteral("<%1>").arg(elementName());
}

void HTMLElementNode::appendOpeningHTML(QString &out) const
{
    if (elementInfo()->infoElement == EHTMLElement_PseudoRoot)
        return;
    out += QLatin1Char('<');
    out += QLatin1StringView(elementInfo()->infoName);
    for (const HTMLAttribute &attribute : mAttributes) {
        out += QLatin1Char(' ');
        out += attribute.name;
        if (attribute.value.isNull())
            continue;
        // A value holding a double quote is written between single quotes;
        // should it hold single quotes too, those are escaped, so that
        // «a"b'c» does not end the value early.
        if (attribute.value.contains(QLatin1Char('"'))) {
            out += QLatin1StringView("='");
            if (attribute.value.contains(QLatin1Char('\''))) {
                QString escaped = attribute.value;
                escaped.replace(QLatin1Char('\''), QLatin1StringView("&#39;"));
                out += escaped;
            } else {
                out += attribute.value;
            }
            out += QLatin1Char('\'');
        } else {
            out += QLatin1StringView("=\"");
            out += attribute.value;
            out += QLatin1Char('"');
        }
    }
    out += QLatin1Char('>');
}

void HTMLElementNode::appendClosingHTML(QString &out) const
{
    if (elementInfo()->infoElement == EHTMLElement_PseudoRoot || elementInfo()->endTagClass == kEndTagEmpty)
        return;
    out += QLatin1StringView("</");
    out += QLatin1StringView(elementInfo()->infoName);
    out += QLatin1Char('>');
}

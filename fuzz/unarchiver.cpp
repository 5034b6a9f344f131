// Feeds arbitrary bytes to the keyed unarchiver, with one registered class
// whose decoder reads every kind of field, positional values included.

#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

class FuzzNode : public kit::Archivable
{
public:
    QVariant object;
    QVariant positional;
    std::shared_ptr<FuzzNode> next;

    QString archiveClassName() const override { return QStringLiteral("FuzzNode"); }
    void encodeWithCoder(kit::KeyedArchiver &coder) const override
    {
        coder.encodeObject(object, QStringLiteral("object"));
        coder.encodeObject(positional);
    }
    bool decodeWithCoder(kit::KeyedUnarchiver &coder) override
    {
        object = coder.decodeObjectForKey(QStringLiteral("object"));
        next = coder.decodeObjectOfClass<FuzzNode>(QStringLiteral("next"));
        coder.decodeBoolForKey(QStringLiteral("b"));
        coder.decodeInt32ForKey(QStringLiteral("i"));
        coder.decodeInt64ForKey(QStringLiteral("l"));
        coder.decodeFloatForKey(QStringLiteral("f"));
        coder.decodeDoubleForKey(QStringLiteral("d"));
        coder.decodeBytesForKey(QStringLiteral("bytes"));
        coder.decodeInt32();
        positional = coder.decodeObject();
        return !coder.containsValueForKey(QStringLiteral("fail"));
    }
};

// Every node made for one input, so that the reference cycles a hostile
// archive can build between nodes are broken afterwards.
std::vector<std::shared_ptr<FuzzNode>> &madeNodes()
{
    static std::vector<std::shared_ptr<FuzzNode>> nodes;
    return nodes;
}

void breakCycles()
{
    for (const auto &n : madeNodes()) {
        n->object = QVariant();
        n->positional = QVariant();
        n->next.reset();
    }
    madeNodes().clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool registered = [] {
        kit::KeyedUnarchiver::registerClass(QStringLiteral("FuzzNode"), [] {
            auto n = std::make_shared<FuzzNode>();
            madeNodes().push_back(n);
            return n;
        });
        return true;
    }();
    (void)registered;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    kit::KeyedUnarchiver unarchiver(bytes);
    unarchiver.setClassName(QStringLiteral("FuzzNode"), QStringLiteral("Renamed"));
    const QVariant root = unarchiver.decodeObjectForKey(QStringLiteral("root"));
    // Whatever decodes must archive again.
    QString error;
    kit::KeyedArchiver::archivedDataWithRootObject(root, &error);
    breakCycles();
    return 0;
}

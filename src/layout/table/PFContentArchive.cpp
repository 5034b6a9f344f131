/*
 * Turns contents, colours and images into archive values and checks them on the way back. A
 * DecodingSt keeps its object on a per-thread stack for as long as it lives;
 * contentFromArchiveValue searches that stack to refuse a content nested in itself, and
 * tableNestingDepth counts the tables on it. The decode helpers return false for a value they
 * refuse and then leave the caller's output untouched.
 */
#include "layout/table/PFContentArchive.h"

#include "kit/archive/KeyedUnarchiver.h"
#include "kit/text/TextArchiving.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <cmath>
#include <utility>
#include <vector>

namespace PFContentArchive {

namespace {

struct Decoding
{
    const kit::Archivable *object;
    bool isTable;
};

// One stack for each thread, so decodings running side by side do not see each other's objects.
std::vector<Decoding> &decodingStack()
{
    thread_local std::vector<Decoding> stack;
    return stack;
}

} // namespace

DecodingSt::DecodingSt(const kit::Archivable *object, bool isTable) : object_m(object)
{
    decodingStack().push_back({object, isTable});
}

DecodingSt::~DecodingSt()
{
    std::vector<Decoding> &stack = decodingStack();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (it->object == object_m) {
            // erase needs a forward iterator, and a reverse iterator's base() points one past its
            // element, hence the step: for the top entry, next(rbegin).base() is the last element.
            // The search starts at the top, so an object entered twice loses its latest entry.
            stack.erase(std::next(it).base());
            break;
        }
    }
}

bool isBeingDecoded(const kit::Archivable *object)
{
    for (const Decoding &entry : decodingStack()) {
        if (entry.object == object)
            return true;
    }
    return false;
}

// Counts entries flagged as tables, one already on the stack for the current table included:
// table, other object, table gives 2.
int tableNestingDepth()
{
    int depth = 0;
    for (const Decoding &entry : decodingStack())
        depth += entry.isTable ? 1 : 0;
    return depth;
}

std::shared_ptr<Content> contentFromArchiveValue(const QVariant &value, QString *error)
{
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return std::shared_ptr<Content>();
    };
    const kit::ArchivableRef object = kit::archivableFromVariant(value);
    if (!object)
        return fail(QStringLiteral("a content is missing or is not an object of ours"));
    std::shared_ptr<Content> content = std::dynamic_pointer_cast<Content>(object);
    if (!content)
        return fail(QStringLiteral("a content is neither a text nor a table"));
    if (isBeingDecoded(object.get()))
        return fail(QStringLiteral("a content holds itself"));
    // Relies on the first holder having made itself the content's container.
    if (content->container_p())
        return fail(QStringLiteral("a content stands in two places"));
    return content;
}

QVariant archiveValueForContent(const std::shared_ptr<Content> &content)
{
    return kit::variantFromArchivable(std::dynamic_pointer_cast<kit::Archivable>(content));
}

bool decodeFiniteFloat(kit::KeyedUnarchiver &coder, const QString &key, float *value)
{
    const float read = coder.decodeFloatForKey(key);
    if (!std::isfinite(read))
        return false;
    *value = read;
    return true;
}

QVariant archiveValueForColor(const QColor &color)
{
    // No value stands for no colour; decodeColor turns it back into an invalid one and succeeds.
    if (!color.isValid())
        return QVariant();
    return kit::archivableTextValue(QVariant(color));
}

bool decodeColor(kit::KeyedUnarchiver &coder, const QString &key, QColor *color)
{
    const QVariant value = coder.decodeObjectForKey(key);
    if (!value.isValid()) {
        *color = QColor();
        return true;
    }
    if (value.typeId() != QMetaType::QColor)
        return false;
    *color = value.value<QColor>();
    return true;
}

QVariant archiveValueForImage(const QImage &image)
{
    if (image.isNull())
        return QVariant();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // A failed write gives the same empty value as a null image, which decodeImage reads as no
    // image.
    if (!writer.write(image))
        return QVariant();
    return QVariant(bytes);
}

bool decodeImage(kit::KeyedUnarchiver &coder, const QString &key, QImage *image)
{
    const QVariant value = coder.decodeObjectForKey(key);
    if (!value.isValid()) {
        *image = QImage();
        return true;
    }
    if (value.typeId() != QMetaType::QByteArray)
        return false;
    // The buffer reads from this array in place, so it must outlive the buffer and the reader.
    QByteArray bytes = value.toByteArray();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // Only PNG, read within the reader's allocation limit, which refuses an
    // image whose header claims more pixels than it may allocate.
    QImageReader reader(&buffer, "png");
    reader.setDecideFormatFromContent(false);
    // Read into a local first, so a failure part way leaves the caller's image as it was.
    QImage read;
    if (!reader.read(&read) || read.isNull())
        return false;
    *image = read;
    return true;
}

} // namespace PFContentArchive

/*
 * Test doubles and builders let a table test choose its input exactly. One path fills a renderer
 * table with text cells and indexes it. Another stands in for the layout interfaces: a content and
 * an element whose public fields serve as both the answers given and the record of calls. The
 * third goes the other way round, from key and value lists through the archiver to bytes, building
 * cells, then columns, then the table around them, and last the archive of the root. Nothing is
 * shared between objects except the references the test itself passes in.
 */
#pragma once

// Helpers of the table model's tests: renderer tables to build from,
// contents with fixed answers, and hand-written archives.

#include "kit/archive/Archivable.h"
#include "kit/archive/KeyedArchiver.h"
#include "kit/text/MutableAttributedString.h"
#include "layout/interfaces/LayoutInterfaces.h"
#include "page/table/MQTableAttributes.h"
#include "page/table/MQTableObject.h"

#include <QGraphicsItem>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <ostream>
#include <memory>
#include <utility>
#include <vector>

// Readable failures of string comparisons.
inline void PrintTo(const QString &string, std::ostream *os)
{
    *os << '"' << string.toStdString() << '"';
}
// Both overloads stand outside the namespace below because googletest finds PrintTo by
// argument-dependent lookup, and the Qt string types live in the global namespace.
inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '[' << list.join(QStringLiteral("', '")).toStdString() << ']';
}

namespace tabletest {

// Mind the order of the spans: the row span comes before the column span here, while handCell
// takes width before height. A cell two rows tall and one column wide is {0, 0, 2, 1, "a"} here
// but handCell(0, 0, 1, 2) there.
struct Placed
{
    qint32 x, y, rowSpan, colSpan;
    const char *text;
};

// A renderer table of the cells given, indexed.
inline MQTableObjectRef tableOf(std::initializer_list<Placed> cells)
{
    auto table = std::make_shared<MQTableObject>();
    for (const Placed &p : cells) {
        MQTableCell *cell = table->addNewCell(p.x, p.y, p.rowSpan, p.colSpan);
        cell->MAString()->append(QString::fromUtf8(p.text));
    }
    // Indexing comes after the loop so that it covers the last cell added; a cell added to the
    // returned table later needs another call.
    table->indexTable();
    return table;
}

// A content with fixed widths, text and search answers, which records what
// is asked of it.
class FakeContent : public Content
{
public:
    float maximum = 0.0f;
    float minimum = 0.0f;
    QString text;
    bool active = true;
    bool dirty = false;
    int length = 0;
    // Occurrences of anything searched for.
    int occurrences = 0;
    // Counts displayContent_p calls; a copy starts again from 0.
    int displayed = 0;
    // Not owned, merely remembered for container_p.
    Container *container = nullptr;

    // Carries over the fixed answers but not the state: the copy starts clean (dirty false),
    // undisplayed and without a container, whatever the source holds.
    std::unique_ptr<Content> copyContent() const override
    {
        auto copy = std::make_unique<FakeContent>();
        copy->maximum = maximum;
        copy->minimum = minimum;
        copy->text = text;
        copy->active = active;
        copy->length = length;
        copy->occurrences = occurrences;
        return copy;
    }
    void displayContent_p() override { ++displayed; }
    float maximumWidth_p() override { return maximum; }
    float minimumWidth_p() override { return minimum; }
    float heightOfLineOne_p() override { return 0.0f; }
    void setMinimumHeightForDisplay_p(float) override {}
    QList<PFTextElement *> flattenElementsIncludingInactive_p(bool) override { return {}; }
    PFTableContent *containingTable_p() const override { return nullptr; }
    int numberOfElements_p() const override { return 0; }
    bool isElementFirstElement_p(const Element *) const override { return false; }
    bool isElementLastElement_p(const Element *) const override { return false; }
    Element *firstElementPlaced_p() const override { return nullptr; }
    bool isFlowActive_p() const override { return active; }
    void setFlowActive_p(bool value) override { active = value; }
    bool isFlowDirty_p() const override { return dirty; }
    PFTextElement *firstActiveTextElement_p() override { return nullptr; }
    PFTextElement *lastActiveTextElement_p() override { return nullptr; }
    void setContainer_p(Container *value) override { container = value; }
    Container *container_p() const override { return container; }
    void removeInactiveContent_p() override {}
    int lengthOfContent_p() const override { return length; }
    PFLayoutController *layoutController_p() const override { return nullptr; }
    void removeContentFromDisplay_p() override {}
    QString contentString_p() const override { return text; }
    // Instances count from 0, and the searched string is ignored. With occurrences = 2, instance 0
    // returns 1 with range (0, 1), instance 1 returns 2 with range (1, 1), and instance 2 also
    // returns 2 but leaves the range untouched. The text element argument is never written.
    int findString_p(const QString &, int instance, bool, kit::Range *range, PFTextElement **) override
    {
        if (instance < occurrences) {
            if (range)
                *range = kit::Range(instance, 1);
            return instance + 1;
        }
        return occurrences;
    }
};

// Takes the minimum before the maximum. The length is taken once, in UTF-16 units, so changing
// text afterwards leaves it stale; occurrences stays 0, so searches find nothing until the test
// sets it.
inline std::shared_ptr<FakeContent> fakeContent(const QString &text, float minimum = 0, float maximum = 0)
{
    auto content = std::make_shared<FakeContent>();
    content->text = text;
    content->minimum = minimum;
    content->maximum = maximum;
    content->length = int(text.size());
    return content;
}

// A scene item of a given size that draws nothing.
class BoxItem : public QGraphicsItem
{
public:
    QSizeF size;
    QRectF boundingRect() const override { return QRectF(QPointF(), size); }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override {}
};

// An element standing in a given slice with a given rectangle.
class FakeElement : public Element
{
public:
    // The rectangle is split for the item: (10, 20, 30, 40) becomes a 30 by 40 box at its own
    // origin, positioned at (10, 20). The item is a member, so an element must be destroyed before
    // a scene holding its item, since a scene deletes the items it still has.
    FakeElement(PFTableElement *slice, const QRectF &rect) : slice_m(slice), rect_m(rect)
    {
        item_m.size = rect.size();
        item_m.setPos(rect.topLeft());
    }
    QGraphicsItem *elementItem() override { return &item_m; }
    // Changes what virtualRect_p answers and nothing else; the graphics item keeps the place and
    // size it got at construction.
    void setElementFrame_p(const QRectF &rect) override { rect_m = rect; }
    bool elementFitsContent_p(float *) override { return true; }
    void setHeight_p(float) override {}
    void setWidth_p(float) override {}
    QRectF virtualRect_p() const override { return rect_m; }
    void setHeightAdjuster_p(float adjuster) override { heightAdjuster = adjuster; }
    void addToHeightAdjuster_p(float amount) override { heightAdjuster += amount; }
    // Recorded for the test to read, without moving virtualRect_p; Unset_k means no call has come
    // yet.
    void setVirtualY_p(float y) override { virtualY = y; }
    void setContainingElement_p(PFTableElement *element) override { slice_m = element; }
    PFTableElement *containingElement_p() const override { return slice_m; }
    bool isElementFullDisplayWidth_p() const override { return true; }
    void setAdditionalHeightAvailable_p(float) override {}
    float addintionalHeightAvailable_p() const override { return 0; }
    float verticalOffset_p() override { return 0; }
    Container *hostContainer_p() const override { return nullptr; }
    PFLayoutController *layoutController_p() const override { return nullptr; }

    float heightAdjuster = 0;
    float virtualY = PFLayout::Unset_k;

private:
    PFTableElement *slice_m;
    QRectF rect_m;
    BoxItem item_m;
};

// An object that writes whatever keys it is given under any class name, to
// build archives the classes themselves would never write.
class HandArchived : public kit::Archivable
{
public:
    struct Float
    {
        float value;
    };
    struct Int
    {
        qint32 value;
    };

    HandArchived(QString className) : className_m(std::move(className)) {}

    // The adders return the object so that calls chain. Entries are appended without looking for
    // the key, so adding one twice encodes it twice, in the order given.
    HandArchived &object(const QString &key, const QVariant &value)
    {
        entries_m.push_back({key, 0, value});
        return *this;
    }
    HandArchived &number(const QString &key, float value)
    {
        entries_m.push_back({key, 1, QVariant(value)});
        return *this;
    }
    HandArchived &integer(const QString &key, qint32 value)
    {
        entries_m.push_back({key, 2, QVariant(value)});
        return *this;
    }
    HandArchived &boolean(const QString &key, bool value)
    {
        entries_m.push_back({key, 3, QVariant(value)});
        return *this;
    }

    QString archiveClassName() const override { return className_m; }
    void encodeWithCoder(kit::KeyedArchiver &coder) const override
    {
        for (const Entry &entry : entries_m) {
            switch (entry.kind) {
            case 0:
                coder.encodeObject(entry.value, entry.key);
                break;
            case 1:
                coder.encodeFloat(entry.value.toFloat(), entry.key);
                break;
            case 2:
                coder.encodeInt32(entry.value.toInt(), entry.key);
                break;
            default:
                coder.encodeBool(entry.value.toBool(), entry.key);
                break;
            }
        }
    }
    // Writing is all this class does; reading back belongs to the class whose name was given.
    bool decodeWithCoder(kit::KeyedUnarchiver &) override { return false; }

private:
    // The kind selects the coder call: 0 object, 1 float, 2 32-bit integer, 3 boolean. A new kind
    // needs its own case, since the default encodes as boolean.
    struct Entry
    {
        QString key;
        int kind;
        QVariant value;
    };
    QString className_m;
    std::vector<Entry> entries_m;
};

using HandArchivedRef = std::shared_ptr<HandArchived>;

inline QVariant archived(const kit::ArchivableRef &object)
{
    return kit::variantFromArchivable(object);
}

// A cell of no content (read back as one empty text) covering the given
// grid rectangle.
inline HandArchivedRef handCell(qint32 x, qint32 y, qint32 width = 1, qint32 height = 1,
                                const QVariantList &contents = {})
{
    auto cell = std::make_shared<HandArchived>(QStringLiteral("PFCellData"));
    cell->object(QStringLiteral("arrayOfContent"), contents)
        .integer(QStringLiteral("cellTableCoordinates_m_x"), x)
        .integer(QStringLiteral("cellTableCoordinates_m_y"), y)
        .integer(QStringLiteral("cellTableCoordinates_m_width"), width)
        .integer(QStringLiteral("cellTableCoordinates_m_height"), height);
    return cell;
}

// Makes a new record per call, active and 40 wide, so columns of one table are separate objects.
inline HandArchivedRef handColumn()
{
    auto column = std::make_shared<HandArchived>(QStringLiteral("PFColumnWidthData"));
    column->number(QStringLiteral("value"), 40.0f).boolean(QStringLiteral("activeState"), true);
    return column;
}

// A table of the rows of cells given, with `columns` column records.
inline HandArchivedRef handTable(const std::vector<std::vector<HandArchivedRef>> &rows, int columns)
{
    QVariantList rowValues;
    for (const auto &row : rows) {
        QVariantList cells;
        // Placing the same reference at several positions wraps the same cell object each time,
        // which is how a spanning cell is written.
        for (const HandArchivedRef &cell : row)
            cells.append(archived(cell));
        // The explicit QVariant keeps the row as one nested element; appending the bare list would
        // pick the overload that joins lists and flatten the rows into one.
        rowValues.append(QVariant(cells));
    }
    QVariantList columnValues;
    // The count is independent of the row lengths, so a test can write a table whose columns and
    // cells disagree.
    for (int c = 0; c < columns; ++c)
        columnValues.append(archived(handColumn()));
    auto table = std::make_shared<HandArchived>(QStringLiteral("PFTableContent"));
    table->object(QStringLiteral("arrayOfRows"), rowValues)
        .object(QStringLiteral("arrayOfColumnWidth"), columnValues)
        .object(QStringLiteral("arrayOfActiveStateOfRows"), QVariantList())
        .number(QStringLiteral("cellSpacing"), 2.0f)
        .number(QStringLiteral("tableWidth"), PFLayout::Unset_k)
        .boolean(QStringLiteral("contentIsFullDisplayWidth"), true);
    return table;
}

inline QByteArray archiveOf(const kit::ArchivableRef &root)
{
    return kit::KeyedArchiver::archivedDataWithRootObject(archived(root));
}

} // namespace tabletest

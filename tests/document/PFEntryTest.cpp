/*
 * Checks PFEntry from outside: its starting state, its round trip through an archive, how it
 * decodes odd archives, its freshness checks against a real file on disk, and what a copy keeps.
 * The archive tests share readBack, which archives an object to bytes in memory and decodes those
 * bytes again. HandWrittenEntry goes down the same path with freely chosen keys and values, and
 * the real PFEntry decoder then reads them.
 */
#include "DocumentFileTestSupport.h"

#include "document/PFEntry.h"
#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"
#include "page/table/MQTableObject.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace doctest;

namespace {

// An archive of an entry written key by key, as another version or a
// hostile file might hold it.
class HandWrittenEntry : public kit::Archivable
{
public:
    explicit HandWrittenEntry(QVariantMap values) : mValues(std::move(values)) {}
    // Claiming the name PFEntry makes the unarchiver build a real PFEntry from these keys, so the
    // cast in readBack succeeds.
    QString archiveClassName() const override { return QStringLiteral("PFEntry"); }
    void encodeWithCoder(kit::KeyedArchiver &coder) const override
    {
        // The exact type of the variant picks the encoder: 99 goes through encodeInt32, while
        // 12.5, a string or a byte array goes through encodeObject. That lets a row store a value
        // of the wrong kind under a key PFEntry knows.
        for (auto it = mValues.begin(); it != mValues.end(); ++it) {
            if (it.value().typeId() == QMetaType::Bool)
                coder.encodeBool(it.value().toBool(), it.key());
            else if (it.value().typeId() == QMetaType::Int)
                coder.encodeInt32(it.value().toInt(), it.key());
            else
                coder.encodeObject(it.value(), it.key());
        }
    }
    bool decodeWithCoder(kit::KeyedUnarchiver &) override { return false; }

private:
    QVariantMap mValues;
};

// Gives null when the decoded root is not a PFEntry, so callers assert the result before using it.
std::shared_ptr<PFEntry> readBack(const kit::ArchivableRef &object)
{
    // Registering on each call lets a test run alone or in any order.
    PFEntry::registerArchiveClasses();
    const QByteArray data = kit::KeyedArchiver::archivedDataWithRootObject(kit::variantFromArchivable(object));
    return std::dynamic_pointer_cast<PFEntry>(
        kit::archivableFromVariant(kit::KeyedUnarchiver::unarchiveObjectWithData(data)));
}

TEST(PFEntry, ANewEntryIsWaitingStartsOnANewPageAndHasNoSource)
{
    auto entry = PFEntry::create();
    EXPECT_EQ(entry->status(), PFEntry::StatusNotLoaded);
    EXPECT_EQ(entry->sourceType(), PFEntry::SourceNone);
    EXPECT_TRUE(entry->startsOnNewPage());
    EXPECT_FALSE(entry->autosizeOverride() || entry->suppressBackgrounds() || entry->hasBeenEdited());
    EXPECT_FALSE(entry->isRendered());
    EXPECT_TRUE(entry->debugDescription().endsWith(QStringLiteral(" [No source]")));
    // Unlike create(), this sets the source kind and counts as loaded at once. The round trip test
    // relies on that when it expects SourceWebPage without setting it.
    auto web = PFEntry::initWithHTMLObject(loadedPage(QStringLiteral("http://example.com/"), "<p>x</p>"));
    EXPECT_EQ(web->sourceType(), PFEntry::SourceWebPage);
    EXPECT_TRUE(web->isLoaded());
}

TEST(PFEntry, ArchivesReadBackWithTheirFieldsAndOnlyALaidOutTable)
{
    auto entry = PFEntry::initWithHTMLObject(loadedPage(QStringLiteral("http://example.com/a"), "<p>a</p>"));
    entry->setName(QStringLiteral("A"));
    entry->setAddress(QStringLiteral("http://example.com/a"));
    entry->setStartsOnNewPage(false);
    entry->setSuppressBackgrounds(true);
    entry->setFreshness(PFEntry::FreshnessChanged);
    // A whole second in UTC keeps the equality checks below free of fractions of a second and of
    // the local time zone.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    entry->setObjectCreationDate(when);
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    entry->setIcon(icon);
    // Rendered but not laid out: the renderer's table is not written.
    entry->setBodyTableObject(std::make_shared<MQTableObject>());

    auto read = readBack(entry);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name(), QStringLiteral("A"));
    EXPECT_EQ(read->address(), QStringLiteral("http://example.com/a"));
    EXPECT_EQ(read->sourceType(), PFEntry::SourceWebPage);
    EXPECT_FALSE(read->startsOnNewPage());
    EXPECT_TRUE(read->suppressBackgrounds());
    EXPECT_EQ(read->freshness(), PFEntry::FreshnessChanged);
    EXPECT_EQ(read->objectCreationDate(), when);
    // No compared date was set above; the creation date is expected in its place.
    EXPECT_EQ(read->lastComparedDate(), when);
    // The icon went in at 32 by 32 and is expected back at 16 by 16.
    EXPECT_EQ(read->icon().size(), QSize(16, 16));
    EXPECT_FALSE(read->hasBodyTable());
    EXPECT_TRUE(read->HTMLObject());
    EXPECT_EQ(read->parentDocument(), nullptr);
    EXPECT_FALSE(read->isRenderingFlagSet());
}

TEST(PFEntry, WhatAnArchiveLacksOrHoldsOutOfBoundsReadsAsNothing)
{
    struct Row {
        const char *name;
        QVariantMap values;
        std::function<void(const PFEntry &)> check;
    } rows[] = {
        {"no boolean keys: all four flags off, not the new entry's on",
         {{QStringLiteral("Name"), QStringLiteral("old")}},
         [](const PFEntry &e) {
             EXPECT_FALSE(e.startsOnNewPage());
             EXPECT_FALSE(e.autosizeOverride() || e.suppressBackgrounds() || e.hasBeenEdited());
             EXPECT_EQ(e.name(), QStringLiteral("old"));
         }},
        {"kinds and freshness outside their ranges",
         {{QStringLiteral("Source"), 99}, {QStringLiteral("Freshness"), -7}},
         [](const PFEntry &e) {
             EXPECT_EQ(e.sourceType(), PFEntry::SourceNone);
             EXPECT_EQ(e.freshness(), PFEntry::FreshnessUnset);
         }},
        {"texts past their bounds are cut",
         {{QStringLiteral("Name"), QString(PFEntry::kMaxNameLength + 100, QLatin1Char('n'))},
          {QStringLiteral("Address"), QString(PFEntry::kMaxAddressLength + 5, QLatin1Char('a'))}},
         [](const PFEntry &e) {
             // The name was 100 characters over its bound and the address 5 over. Expecting
             // exactly the bound shows that the text is shortened, not dropped.
             EXPECT_EQ(e.name().size(), PFEntry::kMaxNameLength);
             EXPECT_EQ(e.address().size(), PFEntry::kMaxAddressLength);
         }},
        {"values of the wrong kind",
         {{QStringLiteral("Name"), 12.5}, {QStringLiteral("Icon"), QStringLiteral("not an image")},
          {QStringLiteral("CreationDate"), QStringLiteral("yesterday")},
          {QStringLiteral("HTMLObject"), QStringLiteral("a page")}, {QStringLiteral("TableObject"), 3}},
         [](const PFEntry &e) {
             // 12.5 must not turn into the text "12.5", though a QVariant could convert it. A bad
             // value empties its own field and the entry as a whole still decodes.
             EXPECT_TRUE(e.name().isEmpty());
             EXPECT_TRUE(e.icon().isNull());
             EXPECT_FALSE(e.objectCreationDate().isValid());
             EXPECT_FALSE(e.HTMLObject());
             EXPECT_FALSE(e.hasBodyTable());
         }},
        {"an icon that is no image",
         {{QStringLiteral("Icon"), QByteArray("\x89PNG broken")}},
         [](const PFEntry &e) { EXPECT_TRUE(e.icon().isNull()); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto read = readBack(std::make_shared<HandWrittenEntry>(row.values));
        // A failed assert leaves the whole test, so later rows do not run.
        ASSERT_TRUE(read);
        row.check(*read);
    }
}

TEST(PFEntry, AFileTouchedAfterCaptureReadsChangedOnEveryLaterCheck)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("notes.txt"));
    {
        // The inner scope closes the file, so its content is written out before its date is read.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("first");
    }
    auto entry = PFEntry::create();
    entry->setSourceType(PFEntry::SourceFile);
    entry->setAddress(path);
    entry->setAliasFromPath(path);

    entry->doCheckFreshness();
    EXPECT_EQ(entry->freshness(), PFEntry::FreshnessUnknown) << "no date of the source: cannot tell";

    entry->setSourceLastModifiedDate(QFileInfo(path).lastModified());
    entry->doCheckFreshness();
    EXPECT_EQ(entry->freshness(), PFEntry::FreshnessUnchanged);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Moving the date 60 seconds ahead avoids depending on the clock resolution of the file
    // system, where a quick rewrite might keep the same time. setFileTime needs the file open.
    ASSERT_TRUE(file.setFileTime(QFileInfo(path).lastModified().addSecs(60), QFileDevice::FileModificationTime));
    file.close();
    // The second pass would fail if a check stored the date it found as the new reference, since
    // the file would then read as unchanged.
    for (int check = 0; check < 2; ++check) {
        entry->doCheckFreshness();
        EXPECT_EQ(entry->freshness(), PFEntry::FreshnessChanged);
    }
    EXPECT_TRUE(entry->lastComparedDate().isValid());
    // With the file gone there is no date to compare, and the earlier FreshnessChanged must not
    // linger.
    QFile::remove(path);
    entry->doCheckFreshness();
    EXPECT_EQ(entry->freshness(), PFEntry::FreshnessUnknown);
}

TEST(PFEntry, ACopyIsDetachedUnloadedAndFreshnessUnset)
{
    // Declared before the entry so that it outlives it, as the entry is given its plain address.
    PFDocument document;
    auto entry = PFEntry::initWithHTMLObject(loadedPage(QStringLiteral("http://example.com/c"), "<p>c</p>"));
    entry->setParentDocument(&document);
    entry->setName(QStringLiteral("C"));
    // This and the flags below differ from a new entry's values, so the checks can tell what was
    // carried over from what was reset.
    entry->setFreshness(PFEntry::FreshnessUnchanged);
    entry->setAutosizeOverride(true);
    entry->setHasBeenEdited(true);
    auto copy = entry->copy();
    EXPECT_EQ(copy->parentDocument(), nullptr);
    EXPECT_EQ(copy->freshness(), PFEntry::FreshnessUnset);
    EXPECT_EQ(copy->name(), QStringLiteral("C"));
    EXPECT_TRUE(copy->autosizeOverride());
    EXPECT_TRUE(copy->hasBeenEdited());
    ASSERT_TRUE(copy->HTMLObject());
    // The copy must have a page object of its own, not share the original's.
    EXPECT_NE(copy->HTMLObject(), entry->HTMLObject());
    EXPECT_FALSE(copy->hasBegunLoading() || copy->isRenderingFlagSet());
}

} // namespace

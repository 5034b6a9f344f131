/*
 * Follows a file on its way to attributed text: a kind is worked out from the path, then the
 * reader for that kind returns the text or leaves null and a message. A table of small files in a
 * temporary directory takes both steps with one shared data store. Two further tests call the
 * plain-text and image readers directly on bytes, to look at what a string comparison can't show:
 * the font over the whole text, and the attachment with the block of image data behind it.
 */
#include "document/PFFileEntryReader.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/TextAttachment.h"
#include "page/capture/PFSharedDataController.h"
#include "page/table/MQImageDataCell.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QTemporaryDir>

namespace {

QByteArray pngBytes()
{
    QImage image(5, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString write(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    // The name may hold a folder, as "story.rtfd/TXT.rtf" does, and QFile doesn't create missing
    // folders.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    // The QFile destructor flushes and closes, so the bytes are in place when the caller opens the
    // path.
    return path;
}

} // namespace

TEST(PFFileEntryReader, FilesReadByKind)
{
    using Kind = PFFileEntryReader::Kind;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    write(dir, QStringLiteral("story.rtfd/TXT.rtf"), "{\\rtf1\\ansi Folder text}");
    // The kind doesn't depend on sound contents: "broken.rtf" is still RTF and "PICTURE.JPG",
    // extension in capitals, still an image; only the reading fails.
    const struct
    {
        const char *name;
        QByteArray bytes;
        Kind kind;
        const char *text;   // null: the file gives no text
    } rows[] = {
        {"utf8.txt", "caf\xc3\xa9 \xe2\x82\xac", Kind::Text, "café €"},
        {"latin1.txt", "caf\xe9", Kind::Text, "café"},
        {"bom.txt", "\xef\xbb\xbfhello", Kind::Text, "hello"},
        {"empty.txt", "", Kind::Text, ""},
        {"note.rtf", "{\\rtf1\\ansi Hello {\\b bold} world}", Kind::RTF, "Hello bold world"},
        {"broken.rtf", "not rtf at all", Kind::RTF, nullptr},
        {"letter.doc", "\xd0\xcf\x11\xe0 a word file", Kind::Word, nullptr},
        {"picture.png", pngBytes(), Kind::Image, "\xef\xbf\xbc"},
        {"PICTURE.JPG", "not a jpeg", Kind::Image, nullptr},
        {"data.xyz", "whatever", Kind::None, nullptr},
        {"story.rtfd", QByteArray(), Kind::RTFD, "Folder text"},
    };
    PFSharedDataController store;
    for (const auto &row : rows) {
        const QString name = QString::fromUtf8(row.name);
        // An RTFD is a folder, filled before the loop, so writing bytes to its path would not
        // work.
        const QString path = row.kind == Kind::RTFD ? dir.filePath(name) : write(dir, name, row.bytes);
        EXPECT_EQ(PFFileEntryReader::kindOfFile(path), row.kind) << row.name;
        QString error;
        const PFFileEntryReader::Text text = PFFileEntryReader::readFile(path, row.kind, &store, &error);
        // Failure is a null text with a message. "empty.txt" expects "" instead, so an empty file
        // is a successful read.
        if (!row.text) {
            EXPECT_EQ(text, nullptr) << row.name;
            EXPECT_FALSE(error.isEmpty()) << row.name;
            continue;
        }
        ASSERT_NE(text, nullptr) << row.name << ": " << qPrintable(error);
        EXPECT_EQ(text->string(), QString::fromUtf8(row.text)) << row.name;
    }
    // The extension alone isn't enough: the file has to exist.
    EXPECT_EQ(PFFileEntryReader::kindOfFile(dir.filePath(QStringLiteral("absent.txt"))), Kind::None);
}

TEST(PFFileEntryReader, PlainTextIsInTheMonospacedFontThroughout)
{
    const PFFileEntryReader::Text text = PFFileEntryReader::readText("line one\nline two\n");
    ASSERT_NE(text, nullptr);
    kit::Range range;
    // The range receives the run around index 0 that shares this font. Equal to the full length,
    // it proves a single run across both lines.
    const QVariant font = text->attribute(kit::FontAttributeName, 0, &range);
    EXPECT_EQ(range.length, text->length());
    ASSERT_TRUE(font.canConvert<QFont>());
    EXPECT_TRUE(QFontInfo(font.value<QFont>()).fixedPitch());
}

TEST(PFFileEntryReader, AnImageIsOneAttachmentWhoseBytesAreShared)
{
    PFSharedDataController store;
    const QByteArray bytes = pngBytes();
    const PFFileEntryReader::Text text =
        PFFileEntryReader::readImage(bytes, QStringLiteral("p.png"), &store);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->length(), 1);
    const auto attachment = text->attribute(kit::AttachmentAttributeName, 0).value<kit::TextAttachmentRef>();
    ASSERT_NE(attachment, nullptr);
    const auto cell = std::dynamic_pointer_cast<MQImageDataCell>(attachment->attachmentCell());
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->imageData(), nullptr);
    // This compares contents; the check after it compares pointers.
    EXPECT_EQ(*cell->imageData(), bytes);
    // The store hands back the very block the cell holds.
    EXPECT_EQ(store.shareData(bytes), cell->imageData());
}

/*
 * Turns the layout's attributed text into clipboard data and turns clipboard data back into such
 * text. On a copy, mimeDataForText first swaps the image cells for attachments that carry their
 * bytes, then encodes that one prepared text once per offered flavour. On a paste,
 * textFromMimeData tries the readers in a fixed order until one gives text that is not empty. A
 * reader answers with nothing when its data is refused or unreadable, and the next flavour gets
 * its turn. The functions keep no state between calls: what they need comes in as arguments, and
 * the document's own text is never edited.
 */
#include "layout/text/MQFlowPasteboard.h"

#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"
#include "kit/text/AttributeNames.h"
#include "kit/text/HTMLWriter.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/RTFReader.h"
#include "kit/text/RTFWriter.h"
#include "kit/text/TextArchiving.h"
#include "kit/text/TextAttachment.h"
#include "layout/text/MQFlowTextView.h"
#include "page/PageArchiveClasses.h"
#include "page/capture/MQHTMLObject.h"
#include "page/render/MQHTMLRenderer.h"
#include "page/table/MQHorizRuleCell.h"
#include "page/table/MQImageDataCell.h"
#include "page/table/MQTableAttributes.h"
#include "page/table/MQTableCell.h"
#include "page/table/MQTableObject.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QStringDecoder>
#include <QUrl>

using kit::AttributedString;
using kit::MutableAttributedString;
using kit::Range;
using kit::TextAttachmentRef;

namespace {

// The URL a pasted HTML document is read under. The name is reserved never
// to resolve, and nothing is fetched for a pasted page in any case: its
// relative references simply find nothing.
const QString kPastedPageURL = QStringLiteral("http://pasted.invalid/clipboard.html");
// Images of pasted HTML, each and all together.
constexpr qsizetype kMaxPastedImageBytes = qsizetype(32) * 1024 * 1024;
constexpr int kMaxPastedImages = 10000;
// Nested tables deeper than this are flattened no further (their text is left out).
constexpr int kMaxFlattenDepth = 64;

const QColor kHighlightColor(255, 255, 0);

// The exact type is compared before the value is taken out, so an absent attribute or one holding
// another type gives a null pointer instead of a converted value. Callers test the result for
// null.
TextAttachmentRef attachmentOf(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<TextAttachmentRef>() ? value.value<TextAttachmentRef>() : nullptr;
}

// Null for an attachment without a cell of its own and for one whose cell is of another kind, such
// as a horizontal rule. Callers can therefore pass the result of attachmentOf straight in, null
// included.
std::shared_ptr<MQImageDataCell> imageCellOf(const TextAttachmentRef &attachment)
{
    if (!attachment || !attachment->hasCustomCell())
        return nullptr;
    return std::dynamic_pointer_cast<MQImageDataCell>(attachment->attachmentCell());
}

bool hasAttachment(const AttributedString &text)
{
    bool found = false;
    // Stops at the first attachment found. Attribute values that are not attachments do not count,
    // and an empty text gives false.
    text.enumerateAttribute(kit::AttachmentAttributeName, Range(0, text.length()),
                            [&](const QVariant &value, Range, bool *stop) {
                                if (attachmentOf(value)) {
                                    found = true;
                                    *stop = true;
                                }
                            });
    return found;
}

// Tells whether an image of this size may be decoded. An unknown or empty size is refused, so a
// format whose reader cannot tell its size beforehand is refused too.
bool fitsAllocationLimit(QSize size)
{
    if (!size.isValid() || size.isEmpty())
        return false;
    const int limitMB = QImageReader::allocationLimit();
    // Counts four bytes for a pixel and multiplies in 64 bits, so large sides cannot overflow.
    // With a limit of 256 MB, 8192 x 8192 comes to exactly 268435456 bytes and passes, while 8193
    // x 8192 does not. A limit of 0 means no limit in Qt.
    return limitMB <= 0 || qint64(size.width()) * size.height() * 4 <= qint64(limitMB) * 1024 * 1024;
}

// The text with what only the layout understands turned into what other
// programs read: anchors into links, highlights into a yellow background.
AttributedString textForOtherPrograms(const AttributedString &text)
{
    // Works on a copy that gains attributes but neither gains nor loses characters, so ranges of
    // the original text stay valid for the result. dataForFlavour relies on this when it passes
    // the original length to the HTML writer.
    MutableAttributedString out(text);
    text.enumerateAttributes(Range(0, text.length()), [&](const QVariantMap &attributes, Range run, bool *) {
        QVariantMap added;
        const QVariantMap anchor = attributes.value(MQAnchorAttributeName).toMap();
        // A link the text already has wins over the anchor. An anchor without a target, such as
        // one that only names a place, adds no link.
        if (!attributes.contains(kit::LinkAttributeName) && anchor.contains(MQAnchorHRefKey))
            added.insert(kit::LinkAttributeName, anchor.value(MQAnchorHRefKey));
        // A background colour already on the run is kept, so a highlighted run with its own
        // background goes out in that colour and not in yellow.
        if (attributes.contains(MQHighlightAttributeName) && !attributes.contains(kit::BackgroundColorAttributeName))
            added.insert(kit::BackgroundColorAttributeName, kHighlightColor);
        if (!added.isEmpty())
            out.addAttributes(added, run);
    });
    return out;
}

// Encodes the image in memory. A failed save gives an empty array, even if some bytes were written
// before the failure, and mimeDataForText then leaves the flavour out.
QByteArray imageData(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format))
        return QByteArray();
    return bytes;
}

// The image of the attachment at character 0, decoded within the allocation limit.
QImage leadingImage(const AttributedString &text)
{
    // Only the very first character is looked at. An image further on in the text does not count,
    // and the image flavours come out empty for such a text.
    if (text.isEmpty() || text.string().at(0) != QChar(kit::AttachmentCharacter))
        return QImage();
    const TextAttachmentRef attachment = attachmentOf(text.attribute(kit::AttachmentAttributeName, 0));
    if (!attachment || !attachment->fileWrapper())
        return QImage();
    QBuffer buffer;
    buffer.setData(attachment->fileWrapper()->regularFileContents());
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size comes from the image's header, so an oversized image is turned away before its
    // pixels are allocated.
    if (!fitsAllocationLimit(reader.size()))
        return QImage();
    return reader.read();
}

// ---- pasted HTML

// The bytes of a data: URL of an image, or nothing.
std::optional<QByteArray> imageFromDataURL(const QString &url)
{
    // The scheme is compared without regard to case. Other URLs give nothing, which leaves their
    // images out of the pasted page.
    if (!url.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return std::nullopt;
    const qsizetype comma = url.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    // The header is what stands between "data:" and the comma. In "data:image/png;base64,AAAA" the
    // comma is at 21, so the 16 characters from 5 on give "image/png;base64". Lower case makes the
    // two tests below independent of how the program wrote it.
    const QString header = url.mid(5, comma - 5).trimmed().toLower();
    if (!header.startsWith(QLatin1String("image/")))
        return std::nullopt;
    // Percent escapes are undone first because base64 may be escaped as well, with %2B for a plus
    // sign. Line breaks and blanks inside the base64 are then removed: simplified turns each run
    // of them into one space, and replace drops those spaces.
    const QByteArray payload = QByteArray::fromPercentEncoding(url.mid(comma + 1).toLatin1());
    QByteArray bytes = header.endsWith(QLatin1String(";base64"))
                           ? QByteArray::fromBase64(payload.simplified().replace(' ', QByteArray()))
                           : payload;
    if (bytes.isEmpty() || bytes.size() > kMaxPastedImageBytes)
        return std::nullopt;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // canRead looks at the content itself, so the type named in the header is not relied on. Bytes
    // that are no readable image are refused here although the header said "image/".
    if (!reader.canRead() || !fitsAllocationLimit(reader.size()))
        return std::nullopt;
    return bytes;
}

// Builds a page object from bytes in memory. The HTML is entered among the resources under the
// page's own URL, next to the images, which are entered under the full data: URLs that refer to
// them. The result is null when the page object cannot be made.
std::shared_ptr<MQHTMLObject> pageOf(const QByteArray &html, const MQHTMLObject::ResourceDictionary &images)
{
    MQHTMLObject::ResourceDictionary resources = images;
    resources.insert(kPastedPageURL, std::make_shared<const QByteArray>(html));
    // The header declares UTF-8, so the HTML must already have passed through htmlAsUTF8.
    const QVariantMap headers{
        {kPastedPageURL, QVariantMap{{QStringLiteral("Content-Type"), QStringLiteral("text/html; charset=utf-8")}}}};
    auto page = MQHTMLObject::initWithURLString(kPastedPageURL);
    if (!page)
        return nullptr;
    page->setChildDataFromResources(resources, headers, {});
    return page;
}

// HTML as UTF-8: programs that put UTF-16 on the clipboard mark it with a
// byte-order mark.
QByteArray htmlAsUTF8(const QByteArray &data)
{
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
        // FF FE marks little-endian and FE FF big-endian UTF-16. The two mark bytes are cut off
        // before decoding. Data without a mark is returned as it is.
        QStringDecoder decoder(data.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        const QString text = decoder.decode(data.mid(2));
        return text.toUtf8();
    }
    return data;
}

// Declared ahead because flattenText and flattenTable call each other: a table holds cells, and a
// cell's text may hold tables.
void flattenTable(const MQTableObject &table, MutableAttributedString &out, int depth);

// Appends a cell's text, each nested table in it replaced by its cells'
// text, and ends it with a newline.
void flattenText(const kit::MutableAttributedString &text, MutableAttributedString &out, int depth)
{
    // Copies the text piece by piece, where "from" is the first character not yet copied. Take a
    // cell "a", table, newline, "b" whose table holds "x". The "a" is copied and gets a newline,
    // the table adds "x" and a newline, the cell's own newline is skipped, and "b" follows with a
    // newline. The result is three paragraphs: a, x, b.
    const QString &string = text.string();
    qsizetype from = 0;
    for (qsizetype i = 0; i < string.size(); ++i) {
        if (string.at(i) != QChar(MQAttachmentCharacter))
            continue;
        const MQTableObjectRef nested = MQTableObject::tableFromAttributeValue(text.attribute(MQTableAttributeName, i));
        // An attachment character without a table, such as an image or a rule, is no break. It
        // stays in the running piece and is copied along with the text around it.
        if (!nested)
            continue;
        out.append(text.attributedSubstring(Range(from, i - from)));
        // The nested table must start a paragraph of its own. Nothing is added at the very start
        // or after a newline, as that would make an empty paragraph.
        if (!out.isEmpty() && !out.string().endsWith(u'\n'))
            out.append(QStringLiteral("\n"));
        // The body table is depth 0, so tables down to depth 64 are written out. One at depth 65
        // is passed over, while the text around it is still copied. The bound keeps the recursion
        // from exhausting the stack on deeply nested input.
        if (depth < kMaxFlattenDepth)
            flattenTable(*nested, out, depth + 1);
        from = i + 1;
        // The table ended its paragraph: the newline that follows it in the
        // cell would leave an empty one.
        if (from < string.size() && string.at(from) == u'\n' && out.string().endsWith(u'\n'))
            ++from;
    }
    out.append(text.attributedSubstring(Range(from, string.size() - from)));
    // An empty cell adds nothing here, since the text so far is either empty or already ends in a
    // newline.
    if (!out.isEmpty() && !out.string().endsWith(u'\n'))
        out.append(QStringLiteral("\n"));
}

void flattenTable(const MQTableObject &table, MutableAttributedString &out, int depth)
{
    // Cells are written one after another in the order of cellArray. Missing cells and cells
    // without text are skipped. The depth is passed on unchanged, because only flattenText raises
    // it when it enters a nested table.
    for (const auto &cell : table.cellArray()) {
        if (cell && cell->MAString())
            flattenText(*cell->MAString(), out, depth);
    }
}

// Anchors (the layout's links) for the links of RTF and plain text.
void linksAsAnchors(MutableAttributedString &text)
{
    // The runs are read from a copy because the callback changes the same attribute in the text
    // itself.
    const AttributedString before(text);
    before.enumerateAttribute(kit::LinkAttributeName, Range(0, before.length()),
                              [&](const QVariant &value, Range run, bool *) {
                                  if (!value.isValid())
                                      return;
                                  const QUrl url = value.typeId() == QMetaType::QUrl ? value.toUrl()
                                                                                     : QUrl(value.toString());
                                  // A link that does not parse as a URL gets no anchor, yet its
                                  // link attribute is still removed below. The text then shows as
                                  // ordinary text.
                                  if (url.isValid())
                                      text.addAttribute(MQAnchorAttributeName,
                                                        QVariantMap{{MQAnchorHRefKey, url}}, run);
                                  text.removeAttribute(kit::LinkAttributeName, run);
                              });
}

// Gives the image cells of pasted private data the bytes their attachment's
// file holds, as textForPasteboard left them.
void restoreImageCells(MutableAttributedString &text)
{
    text.enumerateAttribute(kit::AttachmentAttributeName, Range(0, text.length()),
                            [&](const QVariant &value, Range, bool *) {
                                // The attachment and its cell are reached through shared pointers,
                                // so changing them here changes what the text holds without
                                // setting any attribute again.
                                const TextAttachmentRef attachment = attachmentOf(value);
                                const auto cell = imageCellOf(attachment);
                                if (!cell || !attachment->fileWrapper())
                                    return;
                                const QByteArray bytes = attachment->fileWrapper()->regularFileContents();
                                // Bytes and a name the cell already has are kept. The file only
                                // fills in what is missing.
                                if (!bytes.isEmpty() && !cell->imageData())
                                    cell->setImageData(std::make_shared<const QByteArray>(bytes));
                                if (cell->imageFilename().isEmpty())
                                    cell->setImageFilename(attachment->fileWrapper()->preferredFilename());
                                // Dropped last, after its contents and name have been read. From
                                // here on the cell is the one holder of the bytes.
                                attachment->setFileWrapper(nullptr);
                            });
}

// Used for byte counts and character counts alike, against the same number, 67108864. A length of
// exactly that much is accepted. The caller may pass no error string.
bool tooLong(qsizetype length, QString *error)
{
    if (length <= MQFlowPasteboard::kMaxPasteboardBytes)
        return false;
    if (error)
        *error = QStringLiteral("The clipboard holds more than 64 MB.");
    return true;
}

} // namespace

QString MQFlowPasteboard::mimeType(Flavour flavour)
{
    switch (flavour) {
    case Flavour::Private: return PFSerializedAttribStringType;
    case Flavour::HTML: return QStringLiteral("text/html");
    case Flavour::RTF: return QStringLiteral("text/rtf");
    case Flavour::PlainText: return QStringLiteral("text/plain");
    case Flavour::PNG: return QStringLiteral("image/png");
    case Flavour::TIFF: return QStringLiteral("image/tiff");
    }
    return QString();
}

// The order of the list is the order of importance, which mimeDataForText walks backwards. Image
// flavours are offered only for a lone attachment.
QList<MQFlowPasteboard::Flavour> MQFlowPasteboard::flavoursForText(const AttributedString &text,
                                                                  qsizetype selectedCharacters)
{
    if (!hasAttachment(text))
        return {Flavour::Private, Flavour::HTML, Flavour::PlainText, Flavour::RTF};
    // A copied image may arrive with a newline added, which makes the text two characters long.
    // With selectedCharacters at 1 it still counts as a lone image, whereas the length alone would
    // put it among mixed text.
    if ((selectedCharacters < 0 ? text.length() : selectedCharacters) == 1)
        return {Flavour::Private, Flavour::HTML, Flavour::PNG, Flavour::TIFF};
    return {Flavour::Private, Flavour::HTML, Flavour::RTF, Flavour::PlainText};
}

// Replaces the attachment on each image run and leaves other attachments, such as rules, as they
// are. Lengths and positions do not change, so the result matches the original character for
// character.
AttributedString MQFlowPasteboard::textForPasteboard(const AttributedString &text)
{
    MutableAttributedString out(text);
    text.enumerateAttribute(kit::AttachmentAttributeName, Range(0, text.length()),
                            [&](const QVariant &value, Range run, bool *) {
                                const auto cell = imageCellOf(attachmentOf(value));
                                if (!cell)
                                    return;
                                // A copy of the cell for its sizes; its bytes go in the file.
                                auto sizes = std::make_shared<MQImageDataCell>(*cell);
                                // The bytes are taken off the copy, not off the document's cell,
                                // so the archive holds them once, in the file. The selected mark
                                // is cleared as well, since it belongs to the view the copy came
                                // from.
                                sizes->setImageData(nullptr);
                                sizes->setIsSelected(false);
                                const QByteArray bytes = cell->imageData() ? *cell->imageData() : QByteArray();
                                QString name = cell->imageFilename();
                                if (name.isEmpty())
                                    name = QStringLiteral("image");
                                // A fresh attachment is made instead of changing the old one,
                                // which the document's text still shares. restoreImageCells undoes
                                // this step on a paste.
                                auto attachment = std::make_shared<kit::TextAttachment>(
                                    std::make_shared<kit::FileWrapper>(bytes, name));
                                attachment->setAttachmentCell(sizes);
                                out.addAttribute(kit::AttachmentAttributeName, QVariant::fromValue(attachment), run);
                            });
    return out;
}

// Expects text that has been through textForPasteboard: the image flavours read the attachment's
// file, which is where that step puts the bytes. The private flavour keeps anchors and highlights
// as they are, while HTML and RTF get them translated first.
QByteArray MQFlowPasteboard::dataForFlavour(const AttributedString &pasteboardText, Flavour flavour)
{
    switch (flavour) {
    case Flavour::Private:
        return kit::KeyedArchiver::archivedDataWithRootObject(
            kit::archivableTextValue(QVariant::fromValue(pasteboardText)));
    case Flavour::HTML: {
        kit::HTMLWriter::Options options;
        // Rules are written as an hr element. For other attachments the empty answer leaves the
        // markup to the writer.
        options.attachmentHTML = [](const TextAttachmentRef &attachment) -> std::optional<QString> {
            if (attachment->hasCustomCell()
                && std::dynamic_pointer_cast<MQHorizRuleCell>(attachment->attachmentCell()))
                return QStringLiteral("<hr>");
            return std::nullopt;
        };
        return kit::HTMLWriter::write(textForOtherPrograms(pasteboardText), Range(0, pasteboardText.length()),
                                      options);
    }
    case Flavour::RTF:
        return kit::RTFWriter::write(textForOtherPrograms(pasteboardText));
    case Flavour::PlainText: {
        QString string = pasteboardText.string();
        // The attachment character stands for an image or rule and means nothing in plain text. A
        // text made only of attachments comes out empty.
        string.remove(QChar(kit::AttachmentCharacter));
        return string.toUtf8();
    }
    case Flavour::PNG:
    case Flavour::TIFF: {
        // The image is decoded and encoded again, so both flavours can be offered whatever format
        // the stored bytes have.
        const QImage image = leadingImage(pasteboardText);
        return image.isNull() ? QByteArray() : imageData(image, flavour == Flavour::PNG ? "PNG" : "TIFF");
    }
    }
    return QByteArray();
}

// The caller owns the returned object until it hands it on, for example to
// QClipboard::setMimeData, which takes ownership.
QMimeData *MQFlowPasteboard::mimeDataForText(const AttributedString &text, qsizetype selectedCharacters)
{
    auto *mime = new QMimeData;
    const AttributedString pasteboardText = textForPasteboard(text);
    const QList<Flavour> flavours = flavoursForText(text, selectedCharacters);
    // Runs from the last flavour to the first. For text without attachments that is RTF, plain
    // text, HTML, private. Flavours that give no data are left out, so a program is not offered a
    // format that would turn out empty.
    for (auto it = flavours.crbegin(); it != flavours.crend(); ++it) {
        const QByteArray data = dataForFlavour(pasteboardText, *it);
        if (data.isEmpty())
            continue;
        if (*it == Flavour::PlainText)
            mime->setText(QString::fromUtf8(data));
        else
            mime->setData(mimeType(*it), data);
    }
    return mime;
}

// A class that begins to appear in the archived text has to be added here as well, or reading the
// private flavour back will refuse it.
QStringList MQFlowPasteboard::allowedArchiveClasses()
{
    return {QStringLiteral("NSAttributedString"), QStringLiteral("NSMutableAttributedString"),
            QStringLiteral("NSParagraphStyle"),   QStringLiteral("NSMutableParagraphStyle"),
            QStringLiteral("NSTextTab"),          QStringLiteral("NSFont"),
            QStringLiteral("NSColor"),            QStringLiteral("NSShadow"),
            QStringLiteral("NSTextAttachment"),   QStringLiteral("NSFileWrapper"),
            QStringLiteral("MQImageDataCell"),    QStringLiteral("MQHorizRuleCell")};
}

std::optional<AttributedString> MQFlowPasteboard::textFromPrivateData(const QByteArray &data, QString *error)
{
    if (tooLong(data.size(), error))
        return std::nullopt;
    // Has to come before the decoding below, which may meet the page's own cell classes.
    registerPageArchiveClasses();
    kit::KeyedUnarchiver unarchiver(data);
    unarchiver.setAllowedClasses(allowedArchiveClasses());
    const QVariant root = unarchiver.decodeObjectForKey(QStringLiteral("root"));
    // The exact type is demanded, so a root that could merely be converted to attributed text is
    // refused. A decoding error is reported in preference to the general message.
    if (!root.canConvert<AttributedString>() || root.metaType() != QMetaType::fromType<AttributedString>()) {
        if (error)
            *error = unarchiver.hasError() ? unarchiver.error()
                                           : QStringLiteral("The clipboard's text is not an attributed string.");
        return std::nullopt;
    }
    MutableAttributedString text(root.value<AttributedString>());
    // The archive's size was checked above. This second check bounds the decoded text, whose
    // length does not follow from the number of bytes.
    if (tooLong(text.length(), error))
        return std::nullopt;
    restoreImageCells(text);
    return AttributedString(text);
}

// Renders the clipboard's HTML as a page and writes the cells of its body table out as paragraphs.
// The images go through the given store, or through a temporary one when the caller has none.
std::optional<AttributedString> MQFlowPasteboard::textFromHTML(const QByteArray &data, QString *error,
                                                               const std::shared_ptr<PFSharedDataController> &store)
{
    if (tooLong(data.size(), error))
        return std::nullopt;
    const QByteArray html = htmlAsUTF8(data);
    // First the page alone, to learn its image references; then the page
    // with the images its data: URLs hold.
    MQHTMLObject::ResourceDictionary images;
    if (const auto bare = pageOf(html, {})) {
        qsizetype total = 0;
        for (const QString &url : bare->referencedURLStringsExcludingHyperLinks()) {
            if (images.size() >= kMaxPastedImages)
                break;
            if (const std::optional<QByteArray> bytes = imageFromDataURL(url)) {
                total += bytes->size();
                // The image that would pass the total is left out, and the search ends there.
                // Images accepted before it stay, so a page with too many images still pastes with
                // its first ones.
                if (total > kMaxPasteboardBytes)
                    break;
                images.insert(url, std::make_shared<const QByteArray>(*bytes));
            }
        }
    }
    const auto page = pageOf(html, images);
    auto renderer = MQHTMLRenderer::rendererWithHTML(page);
    renderer->setSharedDataController(store ? store : std::make_shared<PFSharedDataController>());
    const MQTableObjectRef table = renderer->bodyTableObject();
    if (!table) {
        if (error)
            *error = QStringLiteral("The clipboard's HTML gives no text.");
        return std::nullopt;
    }
    MutableAttributedString out;
    flattenTable(*table, out, 0);
    // A document's last paragraph needs no newline of its own.
    if (out.string().endsWith(u'\n'))
        out.deleteCharacters(Range(out.length() - 1, 1));
    // The tables have been written out as paragraphs, so no character may still claim to stand for
    // one.
    out.removeAttribute(MQTableAttributeName, Range(0, out.length()));
    if (tooLong(out.length(), error))
        return std::nullopt;
    return AttributedString(out);
}

std::optional<AttributedString> MQFlowPasteboard::textFromRTF(const QByteArray &data, QString *error)
{
    if (tooLong(data.size(), error))
        return std::nullopt;
    std::optional<AttributedString> read = kit::RTFReader::read(data, error);
    if (!read)
        return std::nullopt;
    MutableAttributedString text(*read);
    // The layout follows anchors and not link attributes, so links are converted before the text
    // is handed out.
    linksAsAnchors(text);
    return AttributedString(text);
}

std::optional<AttributedString> MQFlowPasteboard::textFromPlainText(const QString &text, QString *error)
{
    if (tooLong(text.size(), error))
        return std::nullopt;
    if (text.isEmpty()) {
        if (error)
            *error = QStringLiteral("The clipboard's text is empty.");
        return std::nullopt;
    }
    return AttributedString(text);
}

std::optional<AttributedString> MQFlowPasteboard::textFromMimeData(const QMimeData *mime, Flavour *used,
                                                                   const std::shared_ptr<PFSharedDataController> &store)
{
    if (!mime)
        return std::nullopt;
    // A flavour that is present but unreadable does not end the paste: its text stays unset and
    // the loop goes on. With broken HTML beside good RTF, the RTF is used. The image flavours are
    // not read here.
    for (const Flavour flavour : {Flavour::Private, Flavour::HTML, Flavour::RTF, Flavour::PlainText}) {
        std::optional<AttributedString> text;
        switch (flavour) {
        case Flavour::Private:
            if (mime->hasFormat(PFSerializedAttribStringType))
                text = textFromPrivateData(mime->data(PFSerializedAttribStringType));
            break;
        case Flavour::HTML:
            // The raw bytes are taken and not the decoded string, because htmlAsUTF8 needs to see
            // the byte-order mark.
            if (mime->hasHtml())
                text = textFromHTML(mime->data(QStringLiteral("text/html")), nullptr, store);
            break;
        case Flavour::RTF:
            // RTF travels under either of two type names. The second is tried only when the first
            // gave no text.
            for (const QString &type : {QStringLiteral("text/rtf"), QStringLiteral("application/rtf")}) {
                if (!text && mime->hasFormat(type))
                    text = textFromRTF(mime->data(type));
            }
            break;
        case Flavour::PlainText:
            if (mime->hasText())
                text = textFromPlainText(mime->text());
            break;
        default:
            break;
        }
        // Empty text counts as a failure too, so it cannot hide a later flavour that has content.
        if (text && !text->isEmpty()) {
            if (used)
                *used = flavour;
            return text;
        }
    }
    return std::nullopt;
}

QStringList MQFlowPasteboard::fontAttributeNames()
{
    return {kit::FontAttributeName,         kit::KernAttributeName,        kit::LigatureAttributeName,
            kit::BaselineOffsetAttributeName, kit::SuperscriptAttributeName, kit::UnderlineStyleAttributeName,
            kit::StrikethroughStyleAttributeName, kit::StrokeWidthAttributeName, kit::ShadowAttributeName,
            kit::ObliquenessAttributeName,  kit::ExpansionAttributeName,   kit::ForegroundColorAttributeName};
}

QByteArray MQFlowPasteboard::fontData(const QVariantMap &attributes)
{
    if (attributes.isEmpty())
        return QByteArray();
    // Attributes need a character to sit on, hence the single space. No attributes gives no data,
    // which fontAttributesFromData turns back into an empty map.
    return kit::RTFWriter::write(AttributedString(QStringLiteral(" "), attributes));
}

QVariantMap MQFlowPasteboard::fontAttributesFromData(const QByteArray &data)
{
    if (data.isEmpty() || data.size() > kMaxPasteboardBytes)
        return {};
    const std::optional<AttributedString> text = kit::RTFReader::read(data);
    if (!text || text->isEmpty())
        return {};
    // Only the first character is consulted, and only the names of fontAttributeNames are taken
    // over. Whatever else the reader sets on it, such as a paragraph style, does not reach the
    // target text.
    const QVariantMap all = text->attributesAtIndex(0);
    QVariantMap font;
    for (const QString &name : fontAttributeNames()) {
        if (all.contains(name))
            font.insert(name, all.value(name));
    }
    return font;
}

/*
 * Turns one file into styled text: kindOfFile picks the kind from the path and readFile sends the
 * file to the matching reader. Text, RTF and image files are first loaded whole through one
 * size-limited helper, while an RTFD folder is handed on by its path. RTFD and image texts then
 * have their attachments changed into image cells tied to the given store. Failures come back as a
 * null pointer, with the reason in the error string if the caller passed one.
 */
#include "document/PFFileEntryReader.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/FileWrapper.h"
#include "kit/text/RTFReader.h"
#include "kit/text/TextAttachment.h"
#include "page/capture/PFSharedDataController.h"
#include "page/table/MQImageDataCell.h"
#include "util/MQUtility.h"
#include "util/PFPreferences.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImageReader>
#include <QStringDecoder>

namespace {

// Fills `bytes` for use only when it returns true; after a failure the caller must not rely on
// what it holds.
bool readBytes(const QString &path, QByteArray *bytes, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("\"%1\" cannot be opened: %2").arg(path, file.errorString());
        return false;
    }
    // Refuses an oversized file by its reported size, before reading any of it. The shift by 20 in
    // the message turns bytes into megabytes, 67108864 into 64.
    if (file.size() > PFFileEntryReader::kMaxFileBytes) {
        if (error)
            *error = QStringLiteral("\"%1\" is larger than %2 MB").arg(path).arg(PFFileEntryReader::kMaxFileBytes >> 20);
        return false;
    }
    *bytes = file.read(PFFileEntryReader::kMaxFileBytes + 1);
    // The reported size can be too low, for a file still growing or a special file that reports
    // zero. Reading up to one byte beyond the limit tells a file of exactly the limit, which
    // passes, from a longer one.
    if (bytes->size() > PFFileEntryReader::kMaxFileBytes) {
        if (error)
            *error = QStringLiteral("\"%1\" is larger than %2 MB").arg(path).arg(PFFileEntryReader::kMaxFileBytes >> 20);
        return false;
    }
    return true;
}

} // namespace

PFFileEntryReader::Kind PFFileEntryReader::kindOfFile(const QString &path)
{
    if (MQUtility::typeIsText(path))
        return Kind::Text;
    if (MQUtility::typeIsWord(path))
        return Kind::Word;
    if (MQUtility::typeIsRTF(path))
        return Kind::RTF;
    if (MQUtility::typeIsRTFD(path))
        return Kind::RTFD;
    if (MQUtility::typeIsImage(path))
        return Kind::Image;
    return Kind::None;
}

QFont PFFileEntryReader::plainTextFont()
{
    const QString family = PFPreferences::objectForKey(PFPrefsMonoFontName).toString();
    const float size = PFPreferences::floatForKey(PFPrefsMonoFontSize);
    if (PFPreferences::canMakeFont(family, size))
        return PFPreferences::fontWithFamily(family, size);
    // The font database needs a QGuiApplication. Under a plain QCoreApplication, or with no
    // application object at all, the cast gives null and the font is merely named.
    QFont font = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                     ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                     : QFont(QStringLiteral("Monospace"));
    font.setPointSizeF(10.0);
    return font;
}

PFFileEntryReader::Text PFFileEntryReader::readText(const QByteArray &bytes)
{
    // Stateless makes a character cut off at the end of the bytes count as an error instead of
    // being held back for a further call, so such data also takes the Latin 1 path.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // Latin 1 gives each byte a character and cannot fail. The bytes 63 61 66 E9 are no valid
    // UTF-8, as E9 lacks its following bytes, and become "café".
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return std::make_shared<kit::MutableAttributedString>(
        text, QVariantMap{{kit::FontAttributeName, QVariant::fromValue(plainTextFont())}});
}

PFFileEntryReader::Text PFFileEntryReader::readRTF(const QByteArray &bytes, QString *error)
{
    std::optional<kit::AttributedString> text = kit::RTFReader::read(bytes, error);
    if (!text)
        return nullptr;
    return std::make_shared<kit::MutableAttributedString>(*text);
}

PFFileEntryReader::Text PFFileEntryReader::readRTFD(const QString &folderPath, PFSharedDataController *store,
                                                    QString *error)
{
    if (!QFileInfo(folderPath).isDir()) {
        if (error)
            *error = QStringLiteral("\"%1\" is not an RTFD folder").arg(folderPath);
        return nullptr;
    }
    std::optional<kit::AttributedString> text = kit::RTFReader::readRTFD(folderPath, error);
    if (!text)
        return nullptr;
    auto result = std::make_shared<kit::MutableAttributedString>(*text);
    // Works in place, hence the mutable copy made from the reader's result just before.
    MQImageDataCell::specializeCellsInMutableAttributedString(result.get(), QSizeF(0, 0), store);
    return result;
}

PFFileEntryReader::Text PFFileEntryReader::readImage(const QByteArray &bytes, const QString &fileName,
                                                     PFSharedDataController *store, QString *error)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Asks for the dimensions before any pixels are decoded, so the limits can be applied first. A
    // size that cannot be told is invalid and the image is refused.
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid() || size.isEmpty()) {
        if (error)
            *error = QStringLiteral("\"%1\" is not an image that can be read").arg(fileName);
        return nullptr;
    }
    // Widened before multiplying, since 50000 by 50000 is 2500000000 and overflows a 32-bit int.
    // An image of 8192 by 8192 meets the limit exactly and passes.
    if (qint64(size.width()) * size.height() > kMaxImagePixels) {
        if (error)
            *error = QStringLiteral("\"%1\" is too large an image").arg(fileName);
        return nullptr;
    }
    // The file's own bytes go into the attachment, so the picture is not encoded again and keeps
    // its format.
    auto wrapper = std::make_shared<kit::FileWrapper>(bytes, fileName);
    wrapper->setFilename(fileName);
    auto attachment = std::make_shared<kit::TextAttachment>(wrapper);
    auto text = std::make_shared<kit::MutableAttributedString>(kit::TextAttachment::attributedStringWithAttachment(attachment));
    MQImageDataCell::specializeCellsInMutableAttributedString(text.get(), QSizeF(0, 0), store);
    return text;
}

PFFileEntryReader::Text PFFileEntryReader::readFile(const QString &path, Kind kind, PFSharedDataController *store,
                                                    QString *error)
{
    QByteArray bytes;
    switch (kind) {
    case Kind::None:
        if (error)
            *error = QStringLiteral("\"%1\" is of no kind that can be added").arg(path);
        return nullptr;
    case Kind::Word:
        // No reader for word-processor documents.
        if (error)
            *error = QStringLiteral("Word documents cannot be read by this version");
        return nullptr;
    // Goes by path and leaves `bytes` unused, because an RTFD document is a folder that cannot be
    // opened as one file.
    case Kind::RTFD:
        return readRTFD(path, store, error);
    case Kind::Text:
        if (!readBytes(path, &bytes, error))
            return nullptr;
        return readText(bytes);
    case Kind::RTF:
        if (!readBytes(path, &bytes, error))
            return nullptr;
        return readRTF(bytes, error);
    case Kind::Image:
        if (!readBytes(path, &bytes, error))
            return nullptr;
        return readImage(bytes, QFileInfo(path).fileName(), store, error);
    }
    // Reached only by a value outside the enum. Without a default label, a compiler can warn when
    // a new kind is left out of the switch.
    return nullptr;
}

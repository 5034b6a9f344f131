#pragma once

// The clipboard flavours of the layout's text: what a copy writes and how a
// paste reads what is there, apart from the selection controller that
// decides what is copied and where a paste goes.
//
// A copy offers, by what the selection holds:
//   our own flavour, PFSerializedAttribStringType: a keyed archive of the
//     text whose images travel as file wrappers holding their bytes (a cell
//     keeps its sizes, never a reference into a document's store);
//   text/html (our writer; images as data: PNG), text/rtf, text/plain;
//   for a lone image, image/png and image/tiff of it.
// A paste takes the first of our flavour, text/html, text/rtf and
// text/plain that gives text.
//
// Clipboard data comes from any program, so reading it is bounded: more
// than kMaxPasteboardBytes of any flavour is refused; our flavour decodes
// only the text classes and the two attachment cells; HTML renders as a page
// of its own bytes alone (nothing fetched, no scripts, images only from
// data: URLs, each read within QImageReader's allocation limit), its nested
// tables flattened into paragraphs; RTF goes through RTFReader's limits.

#include "kit/text/AttributedString.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

class QMimeData;
class PFSharedDataController;

// The MIME type of a layout selection on the clipboard.
inline const QString PFSerializedAttribStringType = QStringLiteral("application/x-pageforager-attributed-string");
// The MIME type of a copied font: RTF of one space carrying the font's attributes.
inline const QString PFFontPboardType = QStringLiteral("application/x-pageforager-font");

class MQFlowPasteboard
{
public:
    static constexpr qsizetype kMaxPasteboardBytes = qsizetype(64) * 1024 * 1024;

    enum class Flavour { Private, HTML, RTF, PlainText, PNG, TIFF };

    // The MIME type of a flavour.
    static QString mimeType(Flavour flavour);
    // The flavours a copy of `text` offers, most important first: with no
    // attachment private, HTML, plain, RTF; with one selected character that
    // is an attachment (a lone image) private, HTML, PNG, TIFF; with
    // attachments among other text private, HTML, RTF, plain.
    // `selectedCharacters` is how many characters were selected (the text
    // may end in a newline the copy added); -1 for the text's length.
    static QList<Flavour> flavoursForText(const kit::AttributedString &text, qsizetype selectedCharacters = -1);

    // `text` as it goes on the clipboard: image cells become attachments
    // whose files hold their bytes (each keeping a copy of its cell, without
    // the bytes, for its sizes). The document's text is left alone.
    static kit::AttributedString textForPasteboard(const kit::AttributedString &text);
    // The data of one flavour of a text made by textForPasteboard; empty
    // when the flavour has nothing to say (an image flavour of text that
    // does not start with an image).
    static QByteArray dataForFlavour(const kit::AttributedString &pasteboardText, Flavour flavour);
    // A new QMimeData with every flavour of flavoursForText that has data,
    // written from the least important to the most.
    static QMimeData *mimeDataForText(const kit::AttributedString &text, qsizetype selectedCharacters = -1);

    // Readers of the pasted flavours; nothing (and the reason in `error`)
    // when the data gives no text. Image cells come out holding their own
    // bytes; the caller shares them into the document's store
    // (MQImageDataCell::specializeCellsInMutableAttributedString).
    static std::optional<kit::AttributedString> textFromPrivateData(const QByteArray &data, QString *error = nullptr);
    static std::optional<kit::AttributedString> textFromHTML(const QByteArray &data, QString *error = nullptr,
                                                             const std::shared_ptr<PFSharedDataController> &store
                                                             = nullptr);
    static std::optional<kit::AttributedString> textFromRTF(const QByteArray &data, QString *error = nullptr);
    static std::optional<kit::AttributedString> textFromPlainText(const QString &text, QString *error = nullptr);
    // The first flavour of the paste order that `mime` holds and that gives
    // text; `used` tells which. Nothing when none does.
    static std::optional<kit::AttributedString> textFromMimeData(const QMimeData *mime, Flavour *used = nullptr,
                                                                 const std::shared_ptr<PFSharedDataController> &store
                                                                 = nullptr);

    // The classes our flavour may hold.
    static QStringList allowedArchiveClasses();

    // The font flavour: RTF of one space with `attributes` (the font
    // attributes of a selection), and back. Empty data for no attributes.
    static QByteArray fontData(const QVariantMap &attributes);
    static QVariantMap fontAttributesFromData(const QByteArray &data);
    // The attributes a copied font carries.
    static QStringList fontAttributeNames();
};

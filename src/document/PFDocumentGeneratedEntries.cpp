// PFDocument: the entries the document writes itself. A table of contents
// lists the laid-out entries after it with their page numbers, a
// bibliography every web page and file entry with its address and the day
// it was captured, and an empty entry gives the user a page to write on.
// Each is a one-cell table of styled text, laid out at once (no render
// thread) and selected with the insertion point at its top.

#include "document/PFDocument.h"

#include "document/PFDocumentImages.h"
#include "document/PFEntry.h"
#include "kit/strings/LocalizedStrings.h"
#include "kit/text/AttributeNames.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/ParagraphStyle.h"
#include "kit/text/TextStorage.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFRootTable.h"
#include "layout/text/MQFlowTextView.h"
#include "layout/text/PFTextElement.h"
#include "page/table/MQTableObject.h"
#include "util/PFPreferences.h"

#include <QApplication>
#include <QFont>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLocale>
#include <QPointer>

#include <cmath>

namespace {

// The text's font: the preference's family (with its stand-ins when the
// family is not installed) at a size in points.
QFont generatedFont(float size)
{
    const QString family = PFPreferences::objectForKey(PFPrefsDefaultFontName).toString();
    float points = PFPreferences::floatForKey(PFPrefsDefaultFontSize);
    if (!std::isfinite(points) || points <= 0.0f || points > 1000.0f)
        points = 12.0f;
    return PFPreferences::fontWithFamily(family, double(points) * double(size));
}

// The title line: centred, at twice the size.
void styleTitle(kit::MutableAttributedString &text, qsizetype titleLength)
{
    kit::MutableParagraphStyle centred(kit::ParagraphStyle::defaultParagraphStyle());
    centred.setAlignment(kit::TextAlignment::Center);
    const kit::Range range(0, titleLength);
    text.addAttribute(kit::ParagraphStyleAttributeName, QVariant::fromValue<kit::ParagraphStyle>(centred), range);
    text.addAttribute(kit::FontAttributeName, QVariant::fromValue(generatedFont(2.0f)), range);
}

void styleBody(kit::MutableAttributedString &text, qsizetype from, const kit::ParagraphStyle &style)
{
    const kit::Range range(from, text.length() - from);
    if (range.length <= 0)
        return;
    text.addAttribute(kit::ParagraphStyleAttributeName, QVariant::fromValue(style), range);
    text.addAttribute(kit::FontAttributeName, QVariant::fromValue(generatedFont(1.0f)), range);
}

struct GeneratedKind
{
    int source;
    const char *nameKey;
    const char *image;
};

constexpr GeneratedKind kContents{PFEntry::SourceContents, "TableOfContents", "edit_create_toc"};
constexpr GeneratedKind kBibliography{PFEntry::SourceBibliography, "Bibliography", "edit_create_biblio"};
constexpr GeneratedKind kEmpty{PFEntry::SourceNone, "TitleUnknownUntitled", "edit_new_empty"};

void giveFixedProperties(PFEntry &entry, const GeneratedKind &kind)
{
    entry.setSourceType(kind.source);
    entry.setName(kit::localizedString(QString::fromLatin1(kind.nameKey)));
    entry.setAddress(QStringLiteral("-"));
    const QIcon icon = PFDocumentImage(QString::fromLatin1(kind.image));
    if (!icon.isNull())
        entry.setIcon(icon.pixmap(32, 32).toImage());
    entry.resetCreationTime();
}

std::shared_ptr<MQTableObject> simpleTable(const std::shared_ptr<kit::MutableAttributedString> &text)
{
    return MQTableObject::simpleTableFromMutableAttributedString(text);
}

} // namespace

// Texts ---------------------------------------------------------------------------

std::shared_ptr<kit::MutableAttributedString> PFDocument::createTOCAttribStringWithFirstEntry(const PFEntry *first) const
{
    auto text = std::make_shared<kit::MutableAttributedString>(
        kit::localizedString(QStringLiteral("TableOfContents")) + QLatin1Char('\n'));
    const qsizetype titleLength = text->length();
    text->append(QStringLiteral("\n"));
    const int from = indexOfEntry(first);
    if (from >= 0) {
        for (qsizetype i = from; i < mEntries.size(); ++i) {
            const PFEntryRef &entry = mEntries.at(i);
            const PFRootTable *table = entry->bodyRootTable().get();
            const int page = table && mLayout ? mLayout->firstPageIndexOfRootTable(table) : PFLayout::NotFound_k;
            if (page == PFLayout::NotFound_k || page < 0)
                continue;
            text->append(QStringLiteral("%1\t%2\n").arg(entry->name(), QString::number(page + 1)));
        }
    }
    styleTitle(*text, titleLength);
    // Each line: the name from 100 units in, its page number flush against
    // a point 100 units short of the display area's right edge.
    const float width = mLayout ? float(mLayout->displayArea().width()) : 0.0f;
    kit::MutableParagraphStyle lines(kit::ParagraphStyle::defaultParagraphStyle());
    lines.setLineHeightMultiple(2.0f);
    lines.setTabStops({kit::TextTab{kit::TextTab::Right, width - 100.0f}});
    lines.setFirstLineHeadIndent(100.0f);
    styleBody(*text, titleLength, lines);
    return text;
}

std::shared_ptr<kit::MutableAttributedString> PFDocument::createBiblioAttribString() const
{
    auto text = std::make_shared<kit::MutableAttributedString>(
        kit::localizedString(QStringLiteral("Bibliography")) + QLatin1Char('\n'));
    const qsizetype titleLength = text->length();
    const QLocale locale = QLocale::system();
    const QString accessedFormat = kit::localizedString(QStringLiteral("AccessedDate"));
    for (const PFEntryRef &entry : mEntries) {
        if (entry->sourceType() != PFEntry::SourceWebPage && entry->sourceType() != PFEntry::SourceFile)
            continue;
        // A page still waiting has no capture date yet.
        const QDateTime &date = entry->objectCreationDate();
        const QString accessed = date.isValid()
                                     ? accessedFormat.arg(locale.toString(date.toLocalTime().date(), QLocale::ShortFormat))
                                     : kit::localizedString(QStringLiteral("InfoSheetNotCreatedYet"));
        if (text->length() > 0)
            text->append(QStringLiteral("\n\n"));
        text->append(QStringLiteral("%1\n\t%2\t%3").arg(entry->name(), entry->address(), accessed));
    }
    styleTitle(*text, titleLength);
    const float width = mLayout ? float(mLayout->displayArea().width()) : 0.0f;
    kit::MutableParagraphStyle items(kit::ParagraphStyle::defaultParagraphStyle());
    items.setTabStops({kit::TextTab{kit::TextTab::Left, 20.0f}, kit::TextTab{kit::TextTab::Right, width}});
    styleBody(*text, titleLength, items);
    return text;
}

// Inserting -----------------------------------------------------------------------

PFEntry *PFDocument::insertTOCEntryBeforeEntry(PFEntry *first)
{
    if (!first || indexOfEntry(first) < 0) {
        if (mEntries.isEmpty()) {
            QApplication::beep();
            return nullptr;
        }
        // A before-entry not in the list appends, and then lists nothing.
        if (!first)
            first = mEntries.first().get();
    }
    // The table of contents gets pages of its own.
    if (indexOfEntry(first) >= 0 && !first->startsOnNewPage())
        newPageToggleForEntry(first);

    PFEntryRef made = PFEntry::create();
    made->setParentDocument(this);
    PFEntry *entry = insertEntry(made, first);
    entryNeedsDisplay(nullptr);
    giveFixedProperties(*entry, kContents);

    // First pass: the contents take their pages and push the entries after
    // them on; the second pass counts those pages in.
    entry->setBodyTableObject(simpleTable(createTOCAttribStringWithFirstEntry(first)));
    entry->tidyUpAfterRendering();
    const std::shared_ptr<kit::MutableAttributedString> second = createTOCAttribStringWithFirstEntry(first);
    removeLayoutOfEntry(entry);
    entry->setBodyTableObject(simpleTable(second));
    entry->tidyUpAfterRendering();

    setSelectedEntry(entry);
    scrollDocumentViewToFirstSelectedEntry();
    moveInsertionPointToTopOfEntry(entry);
    return entry;
}

PFEntry *PFDocument::insertBiblioEntryBeforeEntry(PFEntry *before)
{
    PFEntryRef made = PFEntry::create();
    made->setParentDocument(this);
    PFEntry *entry = insertEntry(made, before);
    entryNeedsDisplay(nullptr);
    giveFixedProperties(*entry, kBibliography);
    entry->setBodyTableObject(simpleTable(createBiblioAttribString()));
    entry->tidyUpAfterRendering();
    setSelectedEntry(entry);
    scrollDocumentViewToFirstSelectedEntry();
    moveInsertionPointToTopOfEntry(entry);
    return entry;
}

PFEntry *PFDocument::insertEmptyEntryBeforeEntry(PFEntry *before)
{
    // One space gives the entry a line to lay out; ordinary editing then
    // takes it away, leaving the insertion point in the empty entry.
    PFEntryRef made = PFEntry::create();
    made->setBodyTableObject(simpleTable(std::make_shared<kit::MutableAttributedString>(QStringLiteral(" "))));
    made->setParentDocument(this);
    PFEntry *entry = insertEntry(made, before);
    entryNeedsDisplay(nullptr);
    giveFixedProperties(*entry, kEmpty);
    entry->tidyUpAfterRendering();
    setSelectedEntry(entry);
    scrollDocumentViewToFirstSelectedEntry();
    moveInsertionPointToTopOfEntry(entry);

    QGraphicsView *view = docView();
    QGraphicsItem *focus = view && view->scene() ? view->scene()->focusItem() : nullptr;
    MQFlowTextView *textView = focus ? MQFlowTextView::fromItem(focus) : nullptr;
    const std::shared_ptr<PFRootTable> &table = entry->bodyRootTable();
    if (textView && table && table->firstActiveTextElement_p() == textView) {
        const qsizetype end = textView->textStorage() ? textView->textStorage()->length() : 0;
        textView->setSelectedRange(kit::Range(end, 0));
        MQFlowTextViewPointer<MQFlowTextView> target(textView);
        performAfterDelay(200, "deleteBackward", [target] {
            if (target)
                target->deleteBackward();
        });
    }
    return entry;
}

PFEntry *PFDocument::rebuildGeneratedEntry(PFEntry *entry)
{
    const int index = indexOfEntry(entry);
    if (index < 0)
        return nullptr;
    const int source = entry->sourceType();
    if (source != PFEntry::SourceContents && source != PFEntry::SourceBibliography)
        return entry;
    // The entry after it keeps its place: a table of contents that was last
    // comes back before the first entry, a bibliography at the end.
    PFEntry *next = index + 1 < mEntries.size() ? mEntries.at(index + 1).get() : nullptr;
    removeEntry(entry, false);
    if (source == PFEntry::SourceContents)
        return insertTOCEntryBeforeEntry(next);
    return insertBiblioEntryBeforeEntry(next);
}

// Commands ------------------------------------------------------------------------

void PFDocument::createEmptyEntry(QObject *sender)
{
    Q_UNUSED(sender);
    if (mLayout)
        mLayout->deselectAll();
    const QList<PFEntryRef> selected = selectedEntries();
    insertEmptyEntryBeforeEntry(selected.isEmpty() ? nullptr : selected.first().get());
}

void PFDocument::createTOCEntry(QObject *sender)
{
    Q_UNUSED(sender);
    if (mLayout)
        mLayout->deselectAll();
    const QList<PFEntryRef> selected = selectedEntries();
    insertTOCEntryBeforeEntry(selected.isEmpty() ? nullptr : selected.first().get());
}

void PFDocument::createBiblioEntry(QObject *sender)
{
    Q_UNUSED(sender);
    if (mLayout)
        mLayout->deselectAll();
    insertBiblioEntryBeforeEntry(nullptr);
}

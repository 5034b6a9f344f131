/*
 * Builds the inspector window and keeps its three panes in step with one selected node. A caller
 * hands over a parser with setHTMLParser and then calls setUpAndReveal, which loads the source
 * text, colours it and gives the tree to the outline model. From then on the outline's selection
 * drives everything: selectionDidChange records the node in the history, highlights its source
 * ranges and fills the details pane, and the navigation commands reach the same handler by way of
 * selectNode. The source pane holds one character for each byte of the page, so node ranges serve
 * directly as text positions, and highlighting, scrolling and revealing depend on that.
 */
#include "dom/inspector/DOMInspector.h"

#include "dom/css/CSSParser.h"
#include "dom/css/CSSProperty.h"
#include "dom/css/properties/layout/CSSPropertyDisplayPositioning.h"
#include "dom/html/HTMLDocumentTree.h"
#include "dom/html/HTMLParser.h"
#include "dom/html/nodes/HTMLElementNode.h"
#include "dom/html/nodes/HTMLTextNode.h"
#include "dom/inspector/DOMInspectorTreeModel.h"
#include "dom/style/HTMLElementStyles.h"
#include "dom/utilities/DOMTextDecoder.h"
#include "dom/utilities/DOMUtilities.h"
#include "kit/text/AttributeNames.h"
#include "kit/text/MutableAttributedString.h"
#include "util/PFPreferences.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

// These strings are the preference keys themselves, so rewording one makes detailsTextForEntity
// look up a different setting.
const QString DOMInspector::kHideComputedCSSKey = QStringLiteral("DOM Tree Hide Computed CSS");
const QString DOMInspector::kHideExplicitCSSKey = QStringLiteral("DOM Tree Hide Explicit CSS");
const QString DOMInspector::kHideHTMLKey = QStringLiteral("DOM Tree Hide HTML");
// Stands in for both CSS parts of the details pane when the element has no CSS parser or the
// parser has no rule sets.
const QString DOMInspector::kNoStyleSheetsMessage =
    QStringLiteral("You need to make this page editable before the css can be shown");

namespace {

// Accepts null, so callers can pass parentNode() straight in. The cast is valid only because the
// entity kind has been checked first.
HTMLElementNode *asElement(HTMLTreeNode *node)
{
    return node && node->entityKind() == EHTMLEntity_StartTag ? static_cast<HTMLElementNode *>(node) : nullptr;
}

// The element whose CSS a node shows: the element itself, or a text node's parent.
HTMLElementNode *styledElementFor(HTMLTreeNode *node)
{
    if (!node)
        return nullptr;
    // A text node whose parent is not an element yields null, which callers treat as having no
    // CSS.
    if (node->entityKind() == EHTMLEntity_Text)
        return asElement(node->parentNode());
    return asElement(node);
}

bool needsQuotes(const QString &item)
{
    // An empty item has to be quoted, or it would leave nothing visible between the commas of the
    // list.
    if (item.isEmpty())
        return true;
    for (QChar c : item) {
        const char16_t u = c.unicode();
        // Only these ASCII characters may stand bare: 10px stays as it is, while an item with a
        // space, a comma or an accented letter gets quotes.
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
                           u == '$' || u == '+' || u == '/' || u == ':' || u == '.' || u == '-';
        if (!plain)
            return true;
    }
    return false;
}

QString quoted(const QString &text)
{
    QString out = text;
    // Backslashes must be doubled before the other replacements add their own. The text a"b
    // becomes a\"b; with the order reversed, the added backslash would itself be doubled and the
    // quote would no longer be escaped.
    out.replace(QLatin1Char('\\'), QLatin1StringView("\\\\"));
    out.replace(QLatin1Char('"'), QLatin1StringView("\\\""));
    out.replace(QLatin1Char('\n'), QLatin1StringView("\\n"));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// Pairs a menu title with the filter text it puts in the filter field. The words follow the syntax
// read by arrayOfSortedDescriptionsForCSSProperties: a leading quote ties a word to the start of a
// line, so "width passes over a line that begins with max-width.
const QList<QPair<QString, QString>> &predefinedFilters()
{
    // Built on the first call and kept, so the titles stay in the language that was active then.
    static const QList<QPair<QString, QString>> filters = {
        {QObject::tr("Font and Text"), QStringLiteral("font text \"color \"line-height \"letter \"word \"white")},
        {QObject::tr("Colours"), QStringLiteral("color")},
        {QObject::tr("Box"), QStringLiteral("margin padding \"width \"height border")},
        {QObject::tr("Layout"), QStringLiteral("\"display \"position \"float \"clear \"visibility")},
        {QObject::tr("Background"), QStringLiteral("background")},
        {QObject::tr("Lists"), QStringLiteral("list-style")},
        {QObject::tr("Author Rules"), QStringLiteral("Author")},
    };
    return filters;
}

} // namespace

DOMInspector *DOMInspector::inspector()
{
    return new DOMInspector();
}

DOMInspector::DOMInspector()
{
    buildWindow();
}

// A destructor's body runs before its members are destroyed, so mParser still holds the tree while
// the window and its views are deleted.
DOMInspector::~DOMInspector()
{
    // The window's views point into the parser's tree: they go first.
    delete mWindow;
}

void DOMInspector::buildWindow()
{
    // The window has no parent widget; the destructor deletes it.
    mWindow = new QMainWindow();
    mWindow->setObjectName(QStringLiteral("DOMTreeWindow"));
    mWindow->setWindowTitle(tr("DOM Tree"));
    // Lets eventFilter see the window's close event, which is what ends the inspector.
    mWindow->installEventFilter(this);

    auto *toolBar = mWindow->addToolBar(tr("Navigation"));
    toolBar->setObjectName(QStringLiteral("DOMTreeToolBar"));
    // Makes a toolbar button with a shortcut that works wherever the focus is within this window.
    // The action is returned so that the caller can adjust it, as is done for Forward.
    const auto addAction = [&](const QString &name, const QString &text, QKeySequence keys, void (DOMInspector::*slot)()) {
        QAction *action = toolBar->addAction(text);
        action->setObjectName(name);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    addAction(QStringLiteral("goBack"), tr("Back"), QKeySequence::Back, &DOMInspector::goBack);
    addAction(QStringLiteral("goForward"), tr("Forward"), QKeySequence::Forward, &DOMInspector::goForward)
        ->setEnabled(false);
    addAction(QStringLiteral("goToParent"), tr("Parent"), QKeySequence(Qt::CTRL | Qt::Key_Up), &DOMInspector::goToParent);
    addAction(QStringLiteral("goToEnclosingBlock"), tr("Enclosing Block"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Up),
              &DOMInspector::goToEnclosingBlock);
    addAction(QStringLiteral("revealSelectionInTree"), tr("Reveal in Tree"), QKeySequence(Qt::CTRL | Qt::Key_L),
              &DOMInspector::revealSelectionInTree);
    toolBar->addSeparator();
    addAction(QStringLiteral("copyComputedCSSToClipboard"), tr("Copy CSS"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
              &DOMInspector::copyComputedCSSToClipboard);
    addAction(QStringLiteral("copySelfContainedHTMLToClipboard"), tr("Copy Page HTML"), QKeySequence(),
              &DOMInspector::copySelfContainedHTMLToClipboard);
    addAction(QStringLiteral("copySelfContainedHTMLForPrunedElementToClipboard"), tr("Copy Element HTML"), QKeySequence(),
              &DOMInspector::copySelfContainedHTMLForPrunedElementToClipboard);
    toolBar->addSeparator();

    mCSSFilter = new QLineEdit(toolBar);
    mCSSFilter->setObjectName(QStringLiteral("cssFilter"));
    mCSSFilter->setPlaceholderText(tr("Filter CSS"));
    mCSSFilter->setClearButtonEnabled(true);
    mCSSFilter->setMaximumWidth(260);
    // This signal also fires when code sets the text, which is why predefinedCSSFilter blocks it.
    connect(mCSSFilter, &QLineEdit::textChanged, this, &DOMInspector::filterCSS);
    toolBar->addWidget(mCSSFilter);
    mCSSFilterMenu = new QMenu(mWindow);
    for (const auto &[title, filter] : predefinedFilters()) {
        QAction *action = mCSSFilterMenu->addAction(title);
        action->setToolTip(filter);
        // The tooltip doubles as storage for the filter text: the handler reads it back when the
        // entry is chosen, so changing a tooltip changes the filter that is applied.
        connect(action, &QAction::triggered, this, [this, action] { predefinedCSSFilter(action->toolTip()); });
    }
    mCSSFilterMenu->setToolTipsVisible(true);
    auto *filterButton = new QToolButton(toolBar);
    filterButton->setText(tr("Filters"));
    filterButton->setMenu(mCSSFilterMenu);
    // The button has no action of its own, so a plain click opens the menu at once.
    filterButton->setPopupMode(QToolButton::InstantPopup);
    toolBar->addWidget(filterButton);

    // This label is never placed in a layout; it only holds the suffix that setUpAndReveal adds to
    // the window title. It must be hidden explicitly, because a child widget would otherwise
    // appear together with its window.
    mQuirksField = new QLabel(tr(" (Quirks Mode)"), mWindow);
    mQuirksField->hide();

    // Owned by the inspector rather than the window, so the model outlives the view that uses it:
    // the window goes in the destructor's body, the inspector's child objects after that.
    mModel = new DOMInspectorTreeModel(this);
    mOutlineView = new QTreeView();
    mOutlineView->setObjectName(QStringLiteral("outlineView"));
    mOutlineView->setModel(mModel);
    mOutlineView->setIndentation(8);
    // Spares the view from measuring each row of a large page, on the condition that all rows have
    // the same height.
    mOutlineView->setUniformRowHeights(true);
    mOutlineView->setSelectionMode(QAbstractItemView::SingleSelection);
    mOutlineView->setSelectionBehavior(QAbstractItemView::SelectRows);
    mOutlineView->header()->setStretchLastSection(false);
    // Resize modes are set for each section, and the sections exist only once the view has its
    // model, so setModel has to come earlier.
    mOutlineView->header()->setSectionResizeMode(DOMInspectorTreeModel::ElementColumn, QHeaderView::Stretch);
    mOutlineView->header()->setSectionResizeMode(DOMInspectorTreeModel::RangeColumn, QHeaderView::ResizeToContents);
    // setModel creates the selection model, so the connection must follow it. Calling setModel on
    // the view again would install a new selection model without this connection.
    connect(mOutlineView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DOMInspector::selectionDidChange);

    const QFont fixed = [] {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSizeF(9);
        return font;
    }();
    mHTMLView = new QTextEdit();
    mHTMLView->setObjectName(QStringLiteral("htmlView"));
    mHTMLView->setReadOnly(true);
    mHTMLView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    mHTMLView->setLineWrapMode(QTextEdit::WidgetWidth);
    mHTMLView->setFont(fixed);
    mHTMLView->document()->setDefaultFont(fixed);

    mAttribView = new QPlainTextEdit();
    mAttribView->setObjectName(QStringLiteral("attribView"));
    mAttribView->setReadOnly(true);
    mAttribView->setFont(fixed);

    auto *top = new QSplitter(Qt::Horizontal);
    top->addWidget(mOutlineView);
    top->addWidget(mAttribView);
    // Extra width is shared three to two between the outline and the details pane.
    top->setStretchFactor(0, 3);
    top->setStretchFactor(1, 2);
    auto *split = new QSplitter(Qt::Vertical);
    split->setObjectName(QStringLiteral("DOMTreeSplit"));
    split->addWidget(top);
    split->addWidget(mHTMLView);
    mWindow->setCentralWidget(split);
    mWindow->resize(900, 700);
}

void DOMInspector::setHTMLParser(std::shared_ptr<HTMLParser> parser)
{
    // The histories and the model refer to nodes of the old parser's tree by plain pointer. They
    // are emptied before mParser is replaced, since that may release the last reference to the
    // tree.
    mHistory.clear();
    mForwardHistory.clear();
    mHighlights.clear();
    mModel->setDocumentTree(nullptr);
    mParser = std::move(parser);
}

// Works without a parser too: the source is then empty and the model gets a null tree.
void DOMInspector::setUpAndReveal()
{
    HTMLDocumentTree *tree = mParser ? mParser->documentTree() : nullptr;
    // Latin-1 turns each byte into exactly one character, so byte offsets in the page are also
    // character offsets. Decoding as UTF-8 would make one character of the two bytes of an é and
    // shift every later range by one.
    mSourceText = mParser ? QString::fromLatin1(mParser->data()) : QString();
    // Reads mSourceText, so it has to run after the assignment above.
    colorizeHTML();
    mModel->setDocumentTree(tree);
    QString title = tr("DOM Tree");
    if (mParser && mParser->quirksMode())
        title += mQuirksField->text();
    mWindow->setWindowTitle(title);
    mQuirksField->hide();
    mWindow->show();
    mWindow->raise();
    mWindow->activateWindow();
}

void DOMInspector::colorizeHTML()
{
    kit::MutableAttributedString source(mSourceText);
    if (!source.isEmpty()) {
        // Red is laid under the whole text first, so any character that the tree's colouring
        // leaves alone stays red.
        source.addAttribute(kit::ForegroundColorAttributeName, QColor(Qt::red), kit::Range(0, source.length()));
        if (mParser)
            DOMUtilities::colorizeAttributedString(source, mParser->documentTree(), nullptr);
    }

    // Each character stands for one byte, so that node ranges are text
    // positions: a CR before LF is shown as a space (the text view would fold
    // the pair into one break), a lone CR as a line break, NUL as U+FFFD.
    QString shown = mSourceText;
    // Every replacement is one character for one, so the length never changes: the four characters
    // a, CR, LF, b become a, space, LF, b. Going forwards, the look at the next character still
    // sees its original value.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown.at(i);
        if (c == u'\r')
            shown[i] = (i + 1 < shown.size() && shown.at(i + 1) == u'\n') ? QChar(u' ') : QChar(u'\n');
        else if (c.unicode() == 0)
            shown[i] = QChar(0xFFFD);
    }

    QTextDocument *document = mHTMLView->document();
    document->clear();
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    // The colour runs come from source but the text comes from shown. Their equal lengths are what
    // make a run's range valid for both. The cursor moves to the end of each insertion, so the
    // runs must arrive in text order.
    source.enumerateAttribute(kit::ForegroundColorAttributeName, kit::Range(0, source.length()),
                              [&](const QVariant &value, kit::Range range, bool *) {
                                  QTextCharFormat format;
                                  const QColor color = value.value<QColor>();
                                  if (color.isValid())
                                      format.setForeground(color);
                                  cursor.insertText(shown.mid(range.location, range.length), format);
                              });
    cursor.endEditBlock();
    // The old highlights were made for the text just replaced.
    mHTMLView->setExtraSelections({});
}

// Clips a range to the source and drops it if nothing is left. With 100 characters of source,
// location 95 and length 10 give 95 and 5, while a range starting at 100 is dropped. The start is
// checked first, so the subtraction below cannot go negative.
void DOMInspector::addHighlightForRange(kit::Range range, QList<kit::Range> &ranges) const
{
    const qsizetype length = mSourceText.size();
    if (range.location < 0 || range.location >= length)
        return;
    const kit::Range clipped(range.location, std::min(range.length, length - range.location));
    if (clipped.length > 0)
        ranges.append(clipped);
}

void DOMInspector::highlightHTMLForEntity(HTMLTreeNode *node)
{
    QList<kit::Range> ranges;
    if (node) {
        // A loop rather than recursion, so a deeply nested page does not use up the stack. Passing
        // node as the root confines the walk to its subtree.
        for (MQTreeNode *walk = node; walk; walk = walk->nextDepthFirstNodeWithRoot(node)) {
            auto *html = static_cast<HTMLTreeNode *>(walk);
            // Nodes without a place in the source are marked with kNotFound; they add nothing
            // themselves, but their children are still visited.
            if (html->range().location != HTMLRange::kNotFound)
                addHighlightForRange(kit::Range(html->range().location, html->range().length), ranges);
            if (HTMLElementNode *element = asElement(html)) {
                // The end tag has a range of its own, apart from the node's, and needs a separate
                // entry.
                const HTMLRange end = element->endTagRange();
                if (end.location != HTMLRange::kNotFound)
                    addHighlightForRange(kit::Range(end.location, end.length), ranges);
            }
        }
    }
    // The walk adds an element's end tag before its children, so the ranges are not in source
    // order yet. The merge below needs them sorted by start.
    std::sort(ranges.begin(), ranges.end(),
              [](const kit::Range &a, const kit::Range &b) { return a.location < b.location; });
    mHighlights.clear();
    for (const kit::Range &range : ranges) {
        // Ranges that overlap or merely touch are joined: 0 to 5 and 5 to 8 become 0 to 8. Taking
        // the larger end keeps a range that contains the next one whole, so 0 to 10 followed by 2
        // to 5 stays 0 to 10.
        if (!mHighlights.isEmpty() && range.location <= mHighlights.last().end()) {
            kit::Range &last = mHighlights.last();
            last.length = std::max(last.end(), range.end()) - last.location;
        } else {
            mHighlights.append(range);
        }
    }

    QList<QTextEdit::ExtraSelection> selections;
    selections.reserve(mHighlights.size());
    for (const kit::Range &range : mHighlights) {
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(mHTMLView->document());
        // The first call sets the anchor and the second extends the selection from it.
        selection.cursor.setPosition(int(range.location));
        selection.cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
        selection.format.setBackground(QColor(Qt::cyan));
        selections.append(selection);
    }
    mHTMLView->setExtraSelections(selections);

    // Scrolls only for a non-empty range that starts inside the source, which meets
    // scrollSourceTo's need for a valid position. Clearing the selection leaves the scroll
    // position alone.
    if (node && node->range().location < quint32(mSourceText.size()) && node->range().length > 0)
        scrollSourceTo(node->range().location);
}

void DOMInspector::scrollSourceTo(qsizetype location)
{
    QTextCursor cursor(mHTMLView->document());
    cursor.setPosition(int(location));
    const QRect rect = mHTMLView->cursorRect(cursor);
    const QRect visible = mHTMLView->viewport()->rect();
    if (visible.contains(rect))
        return;
    QScrollBar *bar = mHTMLView->verticalScrollBar();
    bar->setValue(bar->value() + rect.top() - visible.height() / 4);
}

// Turns properties into lines, keeps those that match the filter field and sorts them without
// regard to case. Filter words are alternatives: one match is enough, and an empty field keeps
// every line.
QStringList DOMInspector::arrayOfSortedDescriptionsForCSSProperties(const CSSPropertyDictionary *properties) const
{
    QStringList lines;
    if (!properties)
        return lines;
    const QStringList words =
        mCSSFilter->text().isEmpty() ? QStringList() : mCSSFilter->text().split(QLatin1Char(' '));
    for (const CSSPropertyRef &property : *properties) {
        if (!property)
            continue;
        const QString line = property->description();
        if (line.isEmpty())
            continue;
        bool keep = words.isEmpty();
        for (const QString &word : words) {
            if (keep)
                break;
            // A trailing or doubled space yields an empty word. Every line contains the empty
            // string, so without this check typing "color " would bring back the whole list.
            if (word.isEmpty())
                continue;
            // A word with a leading quote must match at the start of the line, with the quote
            // itself removed. A lone quote is searched for as ordinary text.
            if (word.size() > 1 && word.startsWith(QLatin1Char('"')))
                keep = line.startsWith(QStringView(word).sliced(1), Qt::CaseInsensitive);
            else
                keep = line.contains(word, Qt::CaseInsensitive);
        }
        if (keep)
            lines.append(line);
    }
    std::sort(lines.begin(), lines.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return lines;
}

QStringList DOMInspector::arrayOfSortedCSSPropertyDescriptionsForEntity(HTMLTreeNode *node) const
{
    const HTMLElementNode *element = styledElementFor(node);
    if (!element)
        return {};
    // Held in a local for the length of the call, because the callee receives only a plain
    // pointer.
    const CSSPropertyDictionaryRef properties = HTMLElementStyles::cssProperties(element);
    return arrayOfSortedDescriptionsForCSSProperties(properties.get());
}

// Writes the items in parentheses, one indented item to a line, with a comma after each except the
// last. An empty list becomes (), so a filter that matches nothing still shows a result under its
// heading.
QString DOMInspector::propertyListTextForArray(const QStringList &items)
{
    if (items.isEmpty())
        return QStringLiteral("()");
    QString out = QStringLiteral("(\n");
    for (qsizetype i = 0; i < items.size(); ++i) {
        out += QLatin1StringView("    ");
        out += needsQuotes(items.at(i)) ? quoted(items.at(i)) : items.at(i);
        out += i + 1 < items.size() ? QLatin1StringView(",\n") : QLatin1StringView("\n");
    }
    out += QLatin1Char(')');
    return out;
}

// Writes one line per attribute, such as "href" = "a.html"; with name and value always quoted. No
// attributes give an empty string, for which the details pane shows (none).
QString DOMInspector::stringsFileTextForAttributes(const HTMLAttributes &attributes)
{
    QString out;
    for (const HTMLAttribute &attribute : attributes)
        out += quoted(attribute.name) + QLatin1StringView(" = ") + quoted(attribute.value) + QLatin1StringView(";\n");
    return out;
}

QString DOMInspector::detailsTextForEntity(HTMLTreeNode *node) const
{
    if (!node)
        return QString();
    // Other kinds of node have neither attributes nor CSS to show, so their description is all the
    // pane gets.
    const qint32 kind = node->entityKind();
    if (kind != EHTMLEntity_StartTag && kind != EHTMLEntity_Text)
        return node->description().trimmed();

    // A part that stays empty is left out below together with its heading, which is how the hide
    // preferences take effect.
    QString computedPart;
    QString explicitPart;
    const HTMLElementNode *element = styledElementFor(node);
    const CSSParser *css = element ? HTMLElementStyles::cssParserForElement(element) : nullptr;
    // Also taken for text without a parent element. The hide preferences are not consulted here,
    // so the message appears under both headings.
    if (!css || css->ruleSets().isEmpty()) {
        computedPart = explicitPart = kNoStyleSheetsMessage;
    } else {
        if (!PFPreferences::boolForKey(kHideComputedCSSKey))
            computedPart = propertyListTextForArray(arrayOfSortedCSSPropertyDescriptionsForEntity(node));
        if (!PFPreferences::boolForKey(kHideExplicitCSSKey)) {
            const CSSPropertyDictionaryRef explicitProperties = HTMLElementStyles::explicitCSSProperties(element);
            explicitPart = propertyListTextForArray(arrayOfSortedDescriptionsForCSSProperties(explicitProperties.get()));
        }
    }

    QString text;
    if (kind == EHTMLEntity_Text) {
        const HTMLDocumentTree *tree = node->owningDocumentTree();
        const kit::StringEncoding encoding = tree ? tree->preferredStringEncoding() : kit::kStringEncodingInvalid;
        // Decodes the node's bytes from the page data with the document's encoding. Cutting the
        // text out of mSourceText would show non-ASCII characters of a multi-byte encoding as
        // separate Latin-1 characters.
        const QString decoded = mParser ? DOMTextDecoder::shared().fullyDecodedTextFromData(
                                              mParser->data(), node->range(), encoding, 0, nullptr)
                                        : QString();
        text = QStringLiteral("Decoded text:\n") + decoded + QStringLiteral("\n*****\n");
    } else if (!PFPreferences::boolForKey(kHideHTMLKey)) {
        // The kind can only be a start tag at this point, so asElement does not return null.
        const HTMLAttributes &attributes = asElement(node)->attributes();
        text = QStringLiteral("HTML Attributes:\n") +
               (attributes.isEmpty() ? QStringLiteral("(none)\n") : stringsFileTextForAttributes(attributes)) +
               QLatin1Char('\n');
    }
    if (!computedPart.isEmpty())
        text += QStringLiteral("Computed CSS Properties:\n") + computedPart + QStringLiteral("\n\n");
    if (!explicitPart.isEmpty())
        text += QStringLiteral("Explicit CSS Properties:\n") + explicitPart;
    // Removes the blank lines left at the end when the explicit part is absent.
    return text.trimmed();
}

void DOMInspector::displayAttributesForEntity(HTMLTreeNode *node)
{
    mAttribView->setPlainText(detailsTextForEntity(node));
}

HTMLTreeNode *DOMInspector::selectedNode() const
{
    // Asks for one column so that the selected row gives one index rather than one for each cell.
    const QModelIndexList rows = mOutlineView->selectionModel()->selectedRows(DOMInspectorTreeModel::ElementColumn);
    return rows.isEmpty() ? nullptr : mModel->nodeForIndex(rows.first());
}

QModelIndex DOMInspector::rowForItemWithAncestorExpansion(HTMLTreeNode *node)
{
    const QModelIndex index = mModel->indexForNode(node);
    if (!index.isValid())
        return {};
    // Expand every collapsed ancestor, outermost first (no recursion: the
    // depth is the page's).
    QList<QModelIndex> ancestors;
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        ancestors.prepend(parent);
    for (const QModelIndex &ancestor : ancestors) {
        if (!mOutlineView->isExpanded(ancestor))
            mOutlineView->expand(ancestor);
    }
    return index;
}

bool DOMInspector::selectNode(HTMLTreeNode *node)
{
    const QModelIndex index = rowForItemWithAncestorExpansion(node);
    if (!index.isValid())
        return false;
    // This emits selectionChanged, and selectionDidChange then updates the panes and the history.
    // Selecting the row that is already selected changes nothing, so it adds no history entry.
    mOutlineView->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Moves the keyboard position to the row; NoUpdate keeps it from altering the selection a
    // second time.
    mOutlineView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    mOutlineView->scrollTo(index);
    return true;
}

// Runs for clicks and commands alike. An emptied selection adds nothing to the history but still
// clears the highlights and the details pane.
void DOMInspector::selectionDidChange()
{
    HTMLTreeNode *node = selectedNode();
    if (node)
        mHistory.append(node);
    highlightHTMLForEntity(node);
    displayAttributesForEntity(node);
}

void DOMInspector::goToParent()
{
    HTMLTreeNode *node = selectedNode();
    if (node)
        selectNode(node->parentNode());
}

void DOMInspector::goToEnclosingBlock()
{
    HTMLTreeNode *node = selectedNode();
    if (!node)
        return;
    // The search starts at the parent, so a block never finds itself, and each ancestor is judged
    // by its computed display value. If none qualifies, the selection stays where it is.
    for (HTMLTreeNode *walk = node->parentNode(); walk; walk = walk->parentNode()) {
        const HTMLElementNode *element = asElement(walk);
        if (!element)
            continue;
        const CSSPropertyDictionaryRef properties = HTMLElementStyles::cssProperties(element);
        // The dictionary returns a general property, so the cast both checks the type and yields
        // null when there is no display entry.
        const auto *display = properties ? dynamic_cast<const CSSProperty_display *>(
                                               properties->property(QStringLiteral("display")).get())
                                         : nullptr;
        if (!display)
            continue;
        switch (display->display()) {
        case CSSProperty_display::kBlock:
        case CSSProperty_display::kListItem:
        case CSSProperty_display::kTable:
        case CSSProperty_display::kTableCell:
            selectNode(walk);
            return;
        default:
            break;
        }
    }
}

void DOMInspector::goBack()
{
    // The last history entry is the node shown now. With history A, B, C, going back moves C to
    // the forward list, takes B off and selects it, and the selection handler appends B again,
    // leaving A, B.
    if (!mHistory.isEmpty())
        mForwardHistory.append(mHistory.takeLast());
    if (mHistory.isEmpty())
        return;
    HTMLTreeNode *node = mHistory.last();
    const QModelIndex index = rowForItemWithAncestorExpansion(node);
    mHistory.removeLast();   // selecting it adds it again
    // An entry whose node has no row is dropped from the history without moving the selection.
    if (index.isValid())
        selectNode(node);
}

void DOMInspector::goForward()
{
    // The forward list is kept, but going forward is not offered.
}

void DOMInspector::revealSelectionInTree()
{
    HTMLDocumentTree *tree = mParser ? mParser->documentTree() : nullptr;
    if (!tree)
        return;
    // The pane shows one character per byte, so the position in the text is the byte offset that
    // the tree searches by.
    const quint32 offset = quint32(mHTMLView->textCursor().selectionStart());
    HTMLTreeNode *node = tree->findNodeForLocation(offset);
    // End tags have ranges of their own, so a place inside one may belong to no node and needs the
    // second search.
    if (!node)
        node = tree->findElementForEndTagLocation(offset);
    if (node)
        selectNode(node);
}

void DOMInspector::filterCSS()
{
    // Only the details pane depends on the filter, so the highlights and the history are left
    // alone.
    displayAttributesForEntity(selectedNode());
}

void DOMInspector::predefinedCSSFilter(const QString &filter)
{
    // Without the blocker, setText would run filterCSS through textChanged and the call below
    // would run it again. Calling it directly also refreshes the pane when the text is the same as
    // before, in which case no signal is sent.
    const QSignalBlocker blocker(mCSSFilter);
    mCSSFilter->setText(filter);
    filterCSS();
}

void DOMInspector::copyComputedCSSToClipboard()
{
    // Copies the lines that pass the current filter, not the full set of properties.
    HTMLTreeNode *node = selectedNode();
    const QStringList lines = node && (node->entityKind() == EHTMLEntity_StartTag ||
                                       node->entityKind() == EHTMLEntity_Text)
                                  ? arrayOfSortedCSSPropertyDescriptionsForEntity(node)
                                  : QStringList();
    // Reached when nothing is selected, when the node is neither element nor text, or when the
    // filter leaves no line. The clipboard keeps its contents.
    if (lines.isEmpty()) {
        QApplication::beep();
        return;
    }
    QGuiApplication::clipboard()->setText(DOMUtilities::stringWithoutAnyCSSOriginStuff(lines.join(QLatin1Char('\n'))));
}

void DOMInspector::copySelfContainedHTMLToClipboard()
{
    HTMLDocumentTree *tree = mParser ? mParser->documentTree() : nullptr;
    // The clipboard is claimed first: a page without BODY leaves it empty.
    QGuiApplication::clipboard()->setMimeData(new QMimeData());
    const QString html = DOMUtilities::generateSelfContainedHTMLForDocumentTree(tree);
    // Tests for null rather than empty: a null string means that no HTML was produced.
    if (!html.isNull())
        QGuiApplication::clipboard()->setText(html);
}

void DOMInspector::copySelfContainedHTMLForPrunedElementToClipboard()
{
    HTMLTreeNode *node = selectedNode();
    if (!node)
        return;
    HTMLElementNode *element = asElement(node);
    // For a text node or another node that is not an element, its parent element is copied
    // instead.
    if (!element)
        element = asElement(node->parentNode());
    if (!element)
        return;
    // Claimed only once an element has been found, so a command with nothing to copy leaves the
    // clipboard untouched.
    QGuiApplication::clipboard()->setMimeData(new QMimeData());
    const QString html = DOMUtilities::generateSelfContainedHTMLForPrunedElement(element);
    if (!html.isNull())
        QGuiApplication::clipboard()->setText(html);
}

bool DOMInspector::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == mWindow && event->type() == QEvent::Close) {
        mWindow->removeEventFilter(this);
        // Deletion is deferred because the window is still handling this event, and the
        // inspector's destructor deletes the window.
        deleteLater();
    }
    // The base class returns false, so the close event goes on to the window and closes it as
    // usual.
    return QObject::eventFilter(watched, event);
}

#include "RenderDescription.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/MutableAttributedString.h"
#include "page/render/MQASFormatState.h"
#include "dom/html/HTMLParser.h"
#include "dom/style/HTMLElementStyles.h"
#include "kit/text/FileWrapper.h"
#include "page/capture/MQHTMLObject.h"
#include "page/render/MQHTMLRenderer.h"
#include "page/table/MQImageDataCell.h"
#include "kit/text/TextAttachment.h"
#include "page/table/MQTableAttributes.h"
#include "support/TestSupport.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <QFont>
#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>

namespace {

const QString kPageURL = QStringLiteral("http://test.example/dir/page.html");

std::shared_ptr<MQHTMLObject> pageWithResources(const MQHTMLObject::ResourceDictionary &resources,
                                                const QString &type = QStringLiteral("text/html"))
{
    QVariantMap headers;
    for (auto it = resources.constBegin(); it != resources.constEnd(); ++it)
        headers.insert(it.key(), QVariantMap{{QStringLiteral("Content-Type"), type}});
    auto page = MQHTMLObject::initWithURLString(kPageURL);
    page->setChildDataFromResources(resources, headers, {});
    return page;
}

std::shared_ptr<MQHTMLObject> page(const QByteArray &bytes, const QString &type = QStringLiteral("text/html"))
{
    return pageWithResources({{kPageURL, std::make_shared<const QByteArray>(bytes)}}, type);
}

MQTableObjectRef render(const std::shared_ptr<MQHTMLObject> &p)
{
    auto renderer = MQHTMLRenderer::rendererWithHTML(p);
    renderer->setSharedDataController(std::make_shared<PFSharedDataController>());
    return renderer->bodyTableObject();
}

QString describeHTML(const QByteArray &html)
{
    const MQTableObjectRef table = render(page(html));
    return table ? pftest::describeTable(*table) : QStringLiteral("(null)");
}

// The text of the root cell, nested tables' text inlined in braces.
QString flatText(const MQTableObject &table);

QString flatTextOf(const kit::AttributedString &text)
{
    QString out;
    const QString &string = text.string();
    for (qsizetype i = 0; i < string.size(); ++i) {
        const QVariantMap attributes = text.attributesAtIndex(i, nullptr);
        if (const QString attachment = pftest::describeAttachment(string.at(i), attributes); !attachment.isNull()) {
            out += attachment;
        } else if (string.at(i) == QChar(MQAttachmentCharacter)) {
            if (const auto nested = MQTableObject::tableFromAttributeValue(attributes.value(MQTableAttributeName)))
                out += QLatin1Char('{') + flatText(*nested) + QLatin1Char('}');
        } else {
            out += string.at(i) == QLatin1Char('\n') ? QStringLiteral("|") : QString(string.at(i));
        }
    }
    return out;
}

QString flatText(const MQTableObject &table)
{
    QStringList cells;
    for (const auto &cell : table.cellArray())
        cells << flatTextOf(*cell->MAString());
    return cells.join(QLatin1Char('/'));
}

// HTML and BODY are blocks, so each is a nested table of its own: the text
// of BODY's cell.
MQMutableAttributedStringRef bodyText(const MQTableObjectRef &root)
{
    MQMutableAttributedStringRef text = root->cellAtColumnIndex(0, 0)->MAString();
    for (int level = 0; level < 2; ++level) {
        const auto nested = MQTableObject::tableFromAttributeValue(text->attribute(MQTableAttributeName, 0));
        if (!nested || text->length() != 1)
            break;
        text = nested->cellAtColumnIndex(0, 0)->MAString();
    }
    return text;
}

QString flatHTML(const QByteArray &html)
{
    const MQTableObjectRef table = render(page(html));
    return table ? flatTextOf(*bodyText(table)) : QStringLiteral("(null)");
}

} // namespace

TEST(RendererTest, NoPageGivesNoTable)
{
    MQHTMLRenderer renderer(nullptr);
    EXPECT_EQ(renderer.bodyTableObject(), nullptr);
}

// Blocks, paragraphs and in-line branches: the shapes the tree walk gives.
TEST(RendererTest, BlocksParagraphsAndLineFeeds)
{
    struct Case { const char *html; const char *text; };
    const Case cases[] = {
        // P opens with two line feeds and closes with one; at the start none.
        // Only characters among the last two that are not line feeds count.
        {"<body>aa<p>b</p>c</body>", "aa||b|c"},
        {"<body>a<p>b</p>c</body>", "a|b|c"},
        {"<body><p>b</p>c</body>", "b|c"},
        // A block DIV is a nested table; an in-line DIV a branch in the text.
        {"<body>a<div>b</div>c</body>", "a{b}c"},
        {"<body>a<div style='display:inline'>b</div>c</body>", "a|b|c"},
        // Hidden elements and display none.
        {"<body>a<span style='display:none'>x</span>b</body>", "ab"},
        {"<body>a<span style='visibility:hidden'>x</span>b</body>", "ab"},
        {"<body>a<p style='visibility:hidden'><span style='visibility:visible'>v</span></p>b</body>", "avb"},
        // Text pushed far off the page is hidden text.
        {"<body><span style='text-indent:-9999px;display:inline-block'>x</span>y</body>", "y"},
        // BR with clear.
        {"<body>a<br style='clear:both'>b</body>", "a|[clear=all]b"},
        {"<body>a<br style='clear:left'>b<br style='clear:right'>c<br style='clear:none'>d</body>",
         "a|[clear=left]b|[clear=right]c|d"},
        // A block that clears puts its clear point before its table.
        {"<body>a<div style='clear:left'>b</div></body>", "a|[clear=left]{b}"},
        // Text transforms.
        {"<body><span style='text-transform:uppercase'>abc</span> <span style='text-transform:capitalize'>hello wORLD</span></body>",
         "ABC Hello World"},
        // Character references and white space.
        {"<body>a &amp;  b&nbsp;c</body>", "a & b\u00A0c"},
        // Unknown elements are transparent.
        {"<body><foo>x<bar>y</bar></foo></body>", "xy"},
        // A blockquote holding a paragraph.
        {"<body>a<blockquote>q</blockquote>b</body>", "a{q}b"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(flatHTML(c.html).toStdString(), c.text) << c.html;
    }
}

// WBR is a place where a word may break: a zero-width space with no nested
// table on it, not a line break.
TEST(RendererTest, WbrIsABreakOpportunity)
{
    const MQMutableAttributedStringRef text = bodyText(render(page("<body>long<wbr>word</body>")));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->string(), QStringLiteral("long\u200Bword"));
    EXPECT_FALSE(text->attributesAtIndex(4, nullptr).contains(MQTableAttributeName));
}

TEST(RendererTest, GoldenDescriptionsOfFixtures)
{
    for (const char *name : {"blocks", "lists", "tables", "links"}) {
        const QByteArray html = pftest::readFixture(QStringLiteral("render/%1.html").arg(QLatin1String(name)));
        const QString golden =
            QString::fromUtf8(pftest::readFixture(QStringLiteral("render/%1.golden").arg(QLatin1String(name))));
        const QString actual = describeHTML(html);
        if (qEnvironmentVariableIsSet("PF_WRITE_GOLDEN")) {
            // Regenerates the golden files after a deliberate change.
            QFile file(pftest::fixturePath(QStringLiteral("render/%1.golden").arg(QLatin1String(name))));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(actual.toUtf8());
            continue;
        }
        EXPECT_EQ(actual.toStdString(), golden.toStdString()) << name;
    }
}

TEST(RendererTest, ListMarkersInEveryStyle)
{
    struct Case { int type; qint32 counter; const char16_t *marker; };
    const Case cases[] = {
        {0, 1, u"\u25CF"}, {2, 1, u"\u25CB"}, {3, 1, u"\u25A0"}, {1, 1, nullptr},
        {4, 12, u"12."}, {5, 7, u"7."}, {12, 3, u"3."}, {14, 3, u"3."},
        {6, 1994, u"mcmxciv."}, {7, 4000, u"."}, {7, 4001, u"I."}, {7, 0, u"."}, {7, 3999, u"MMMCMXCIX."},
        {8, 15, u".\u05D8\u05D5"}, {8, 1234, u".\u05D0'\u05E8\u05DC\u05D3"}, {8, 0, u"."},
        // Bijective base 26 (and 24 for Greek, without the final sigma), as browsers number.
        {9, 1, u"\u03B1."}, {9, 17, u"\u03C1."}, {9, 18, u"\u03C3."}, {9, 24, u"\u03C9."}, {9, 25, u"\u03B1\u03B1."},
        {9, 600, u"\u03C9\u03C9."}, {10, 26, u"z."}, {10, 27, u"aa."}, {11, 52, u"AZ."}, {10, 702, u"zz."},
        {10, 703, u"aaa."}, {10, 2147483647, u"fxshrxw."}, {10, 0, u"0."}, {11, -3, u"-3."}, {11, 1, u"A."},
        {99, 1, nullptr},
    };
    for (const Case &c : cases) {
        const QString marker = MQHTMLRenderer::markerStringForListType(c.type, c.counter);
        if (!c.marker)
            EXPECT_TRUE(marker.isEmpty()) << c.type;
        else
            EXPECT_EQ(marker, QString::fromUtf16(c.marker)) << c.type << " " << c.counter;
    }
}

TEST(RendererTest, ListItemsNumberAndIndent)
{
    // Huge counters give short markers (they once repeated a letter n/26 times).
    QByteArray huge = "<body><ol type='a'>";
    for (int i = 0; i < 40; ++i)
        huge += "<li value=999999999>x";
    huge += "</ol><ol style='list-style-type:lower-greek'><li value=2147483647>y</ol></body>";
    const QString flat = flatHTML(huge);
    EXPECT_LT(flat.size(), 1000);
    EXPECT_TRUE(flat.contains(QLatin1String("{cfdgsxk./x}"))) << flat.toStdString();
    EXPECT_EQ(flatHTML("<body><ol start='5'><li>a<li>b</ol></body>"), "{{5./a}{6./b}}");
    EXPECT_EQ(flatHTML("<body><ol><li value='7'>a<li>b</ol></body>"), "{{7./a}{8./b}}");
    EXPECT_EQ(flatHTML("<body><ul style='list-style-type:none'><li>a</ul></body>"), "{{a}}");
    EXPECT_EQ(flatHTML("<body><ul style='list-style-position:inside'><li>a</ul></body>"),
              QStringLiteral("{{\u25CF\u00A0a}}"));

    const MQTableObjectRef table = render(page("<body><ul style='padding-left:40px;margin-left:0'><li>a</ul></body>"));
    ASSERT_TRUE(table);
    const auto list = MQTableObject::tableFromAttributeValue(bodyText(table)->attribute(MQTableAttributeName, 0));
    ASSERT_TRUE(list);
    const auto item = MQTableObject::tableFromAttributeValue(
        list->cellAtColumnIndex(0, 0)->MAString()->attribute(MQTableAttributeName, 0));
    ASSERT_TRUE(item);
    ASSERT_EQ(item->numOfCols(), 2);
    const MQTableCell *marker = item->cellAtColumnIndex(0, 0);
    EXPECT_EQ(marker->widthSizeType(), MQTableSizeAbsolute);
    EXPECT_FLOAT_EQ(marker->desiredWidth(), 40.0f);
    const auto style = marker->MAString()->attribute(kit::ParagraphStyleAttributeName, 0).value<kit::ParagraphStyle>();
    EXPECT_EQ(style.alignment(), kit::TextAlignment::Right);
    EXPECT_FLOAT_EQ(style.tailIndent(), -10.0f);
}

TEST(RendererTest, SuperscriptEndsWithTheElementThatSetIt)
{
    const MQTableObjectRef table =
        render(page("<body>a<span style='vertical-align:super'>b<b>c</b></span>d<sub>e</sub>f</body>"));
    ASSERT_TRUE(table);
    const kit::MutableAttributedString &text = *bodyText(table);
    ASSERT_EQ(text.string(), QStringLiteral("abcdef"));
    const int expected[] = {0, 1, 1, 0, -1, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(text.attribute(kit::SuperscriptAttributeName, i).toInt(), expected[i]) << i;
}

TEST(RendererTest, ParagraphsKeepEnclosingIndents)
{
    MQASFormatState state;
    state.pushNewParagraphStyleWithHeadIndent(1, 1);
    state.pushNewParagraphStyleWithHeadIndent(1, 1);
    EXPECT_FLOAT_EQ(state.paragraphStyleArray().last().headIndent(), 80.0f);
    EXPECT_FLOAT_EQ(state.paragraphStyleArray().last().firstLineHeadIndent(), 80.0f);
    EXPECT_FLOAT_EQ(state.paragraphStyleArray().last().tailIndent(), -80.0f);
    state.pushNewParagraphStyle();
    EXPECT_FLOAT_EQ(state.paragraphStyleArray().last().headIndent(), 80.0f);
    EXPECT_FLOAT_EQ(state.paragraphStyleArray().last().tailIndent(), -80.0f);

    // A P in an in-line blockquote keeps the quotation's indent.
    const MQTableObjectRef table =
        render(page("<body><blockquote style='display:inline'><p>quoted</p></blockquote></body>"));
    ASSERT_TRUE(table);
    const kit::MutableAttributedString &text = *bodyText(table);
    const qsizetype at = text.string().indexOf(QStringLiteral("quoted"));
    ASSERT_GE(at, 0);
    const auto style = text.attribute(kit::ParagraphStyleAttributeName, at).value<kit::ParagraphStyle>();
    EXPECT_FLOAT_EQ(style.headIndent(), 40.0f);
    EXPECT_FLOAT_EQ(style.tailIndent(), -40.0f);
}

TEST(RendererTest, FormatStatesAndStacks)
{
    MQASFormatState state;
    state.setIsSubscript(true);
    state.setIsSuperscript(true);
    EXPECT_TRUE(state.isSuperscript());
    EXPECT_FALSE(state.isSubscript());
    state.setIsSubscript(false);
    EXPECT_TRUE(state.isSuperscript());

    state.revertToPreviousParagraphStyle();
    EXPECT_EQ(state.paragraphStyleArray().size(), 1);
    state.revertToPreviousDLParagraphStyle();
    EXPECT_EQ(state.DLParagraphStyleArray().size(), 1);

    MQASFormatState list;
    list.pushNewParagraphStyleWithHeadIndent(1, 0);
    list.applyListFormattingOfType(4, 20.0f);
    const auto &style = list.paragraphStyleArray().last();
    EXPECT_FLOAT_EQ(style.firstLineHeadIndent(), 0.0f);
    ASSERT_EQ(style.tabStops().size(), 2);
    EXPECT_FLOAT_EQ(style.tabStops().at(0).location, 55.0f);
    EXPECT_EQ(style.tabStops().at(0).type, kit::TextTab::Right);
    EXPECT_FLOAT_EQ(style.tabStops().at(1).location, 60.0f);

    MQASFormatState three;
    three.pushNewParagraphStyle();
    three.pushNewParagraphStyle();
    three.pushNewParagraphStyle();
    EXPECT_EQ(three.copy().paragraphStyleArray().size(), 2);

    // Black carries no colour; decorations other than underline and line-through add nothing.
    kit::MutableAttributedString text(QStringLiteral("abc"));
    MQASFormatState plain;
    plain.fontState().setTextDecoration(2 | 8);
    plain.applyCurrentFormatTo(text, kit::Range(0, 3));
    EXPECT_FALSE(text.attribute(kit::ForegroundColorAttributeName, 0).isValid());
    EXPECT_FALSE(text.attribute(kit::UnderlineStyleAttributeName, 0).isValid());
    EXPECT_TRUE(text.attribute(kit::FontAttributeName, 0).isValid());
    kit::MutableAttributedString empty;
    plain.applyCurrentFormatTo(empty, kit::Range(0, 0));
    EXPECT_EQ(empty.runCount(), 0);
}

TEST(RendererTest, FontFamiliesResolveToInstalledFonts)
{
    // What a machine with the Liberation and DejaVu fonts (scripts/setup
    // installs them) draws: generic and classic names find their stand-ins, a
    // family that does not exist falls back to the default font, and the first
    // installed family of a list wins.
    struct Case { const char *css; const char *family; };
    const Case cases[] = {
        {"times", "Liberation Serif"},
        {"serif", "Liberation Serif"},
        {"helvetica", "Liberation Sans"},
        {"sans-serif", "Liberation Sans"},
        {"courier", "Liberation Mono"},
        {"monospace", "Liberation Mono"},
        {"nosuchfont", "Liberation Sans"},
        {"nosuchfont, 'DejaVu Serif', serif", "DejaVu Serif"},
        {"'DejaVu Sans Mono'", "DejaVu Sans Mono"},
    };
    for (const Case &c : cases) {
        const MQTableObjectRef table = render(page(QByteArray("<body><span style=\"font-family:") + c.css
                                                   + "; font-size:20px\">x</span></body>"));
        ASSERT_TRUE(table);
        const QFont font = bodyText(table)->attribute(kit::FontAttributeName, 0).value<QFont>();
        EXPECT_EQ(QFontInfo(font).family().toStdString(), c.family) << c.css;
        EXPECT_EQ(font.pointSizeF(), 20.0) << c.css;
    }
}

TEST(RendererTest, LinksBecomeAnchors)
{
    const MQTableObjectRef table = render(page(
        "<body><a href='x.html' name='n'>t<i><b><u><s><em><span>deep</span></em></s></u></b></i></a><a name='only'>o</a></body>"));
    ASSERT_TRUE(table);
    const kit::MutableAttributedString &text = *bodyText(table);
    const QVariantMap anchor = text.attribute(MQAnchorAttributeName, 0).toMap();
    EXPECT_EQ(anchor.value(MQAnchorHRefKey).toUrl(), QUrl(QStringLiteral("http://test.example/dir/x.html")));
    EXPECT_EQ(anchor.value(MQAnchorNameKey).toString(), QStringLiteral("n"));
    // Five levels below the A the link holds; "deep" is six below: only the name.
    const QVariantMap deep = text.attribute(MQAnchorAttributeName, 1).toMap();
    EXPECT_FALSE(deep.contains(MQAnchorHRefKey));
    EXPECT_EQ(deep.value(MQAnchorNameKey).toString(), QStringLiteral("n"));
    const QVariantMap only = text.attribute(MQAnchorAttributeName, text.length() - 1).toMap();
    EXPECT_EQ(only.value(MQAnchorNameKey).toString(), QStringLiteral("only"));

    kit::MutableAttributedString links(text);
    MQHTMLRenderer::makeAnchorLinksActive(true, links);
    EXPECT_EQ(links.attribute(kit::LinkAttributeName, 0).toUrl(), QUrl(QStringLiteral("http://test.example/dir/x.html")));
    EXPECT_FALSE(links.attribute(MQAnchorAttributeName, 0).isValid());
    EXPECT_TRUE(links.attribute(MQAnchorAttributeName, links.length() - 1).isValid());
    MQHTMLRenderer::makeAnchorLinksActive(false, links);
    EXPECT_EQ(links.attribute(MQAnchorAttributeName, 0).toMap().keys(), QStringList{MQAnchorHRefKey});
}

TEST(RendererTest, LinksToAPlaceInThePageNameThePageItself)
{
    // Without a BASE element a page's references resolve against the page
    // itself, not its folder: "#name" and "?query" name the page. A BASE
    // element's URL is kept for every reference, as browsers do.
    const struct {
        const char *head;
        const char *href;
        const char *expected;
    } rows[] = {
        {"", "#part", "http://test.example/dir/page.html#part"},
        {"", "other.html#part", "http://test.example/dir/other.html#part"},
        {"", "?q=1", "http://test.example/dir/page.html?q=1"},
        {"<base href='http://elsewhere.example/b/'>", "#part", "http://elsewhere.example/b/#part"},
        {"<base href='http://elsewhere.example/b/'>", "c.html", "http://elsewhere.example/b/c.html"},
    };
    for (const auto &row : rows) {
        const MQTableObjectRef table = render(page(QByteArray("<head>") + row.head + "</head><body><a href='" + row.href
                                                   + "'>x</a></body>"));
        ASSERT_TRUE(table) << row.href;
        const QVariantMap anchor = bodyText(table)->attribute(MQAnchorAttributeName, 0).toMap();
        EXPECT_EQ(anchor.value(MQAnchorHRefKey).toUrl(), QUrl(QString::fromLatin1(row.expected))) << row.head << row.href;
    }
}

TEST(RendererTest, ColoursFromHTMLText)
{
    EXPECT_EQ(MQHTMLRenderer::colorFromHTMLColor(QStringLiteral("#FF8000")), QColor::fromRgbF(1.0f, 128 / 255.0f, 0.0f));
    EXPECT_EQ(MQHTMLRenderer::colorFromHTMLColor(QStringLiteral("ff8000")), QColor::fromRgbF(1.0f, 128 / 255.0f, 0.0f));
    EXPECT_FALSE(MQHTMLRenderer::colorFromHTMLColor(QStringLiteral("#ff80")).isValid());
    EXPECT_FALSE(MQHTMLRenderer::colorFromHTMLColor(QString()).isValid());
    EXPECT_EQ(MQHTMLRenderer::colorFromHTMLColor(QStringLiteral("lime")), QColor::fromRgbF(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(MQHTMLRenderer::colorFromHTMLColor(QStringLiteral("#GG0000")).redF(), 0.0f);
}

TEST(RendererTest, PlainTextPagesDecodeInTheirEncoding)
{
    struct Case { QByteArray bytes; QString type; QString text; };
    const Case cases[] = {
        {"caf\xc3\xa9", QStringLiteral("text/plain"), QStringLiteral("caf\u00E9")},
        {"caf\xe9", QStringLiteral("text/plain"), QStringLiteral("caf\u00E9")},
        {"caf\xc3\xa9", QStringLiteral("text/plain; charset=iso-8859-1"), QStringLiteral("caf\u00C3\u00A9")},
        {"\xcf\xf0\xe8", QStringLiteral("text/plain; charset=windows-1251"), QStringLiteral("\u041F\u0440\u0438")},
    };
    for (const Case &c : cases) {
        const MQTableObjectRef table = render(page(c.bytes, c.type));
        ASSERT_TRUE(table) << c.type.toStdString();
        const kit::MutableAttributedString &text = *table->cellAtColumnIndex(0, 0)->MAString();
        EXPECT_EQ(text.string(), c.text) << c.type.toStdString();
        EXPECT_EQ(text.runCount(), 1);
        EXPECT_EQ(text.attributesAtIndex(0).keys(), QStringList{kit::FontAttributeName});
    }
}

TEST(RendererTest, ImagesAndRules)
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const auto p = pageWithResources({
        {kPageURL, std::make_shared<const QByteArray>(QByteArray(
                       "<body>x<img src='pic.png' style='width:120px' hspace='10'> y<hr width='50%' size='3'>z"
                       "<img src='other/dot.png' hspace='10%'></body>"))},
        {QStringLiteral("http://test.example/dir/pic.png"), std::make_shared<const QByteArray>(png)},
        {QStringLiteral("http://test.example/images/dot.png"), std::make_shared<const QByteArray>(png)},
    });
    const MQTableObjectRef table = render(p);
    ASSERT_TRUE(table);
    // Sizes as the renderer gives them: a CSS width scales the height with the
    // picture (4x3 at 120 wide is 90 high); hspace counts only without "%".
    EXPECT_EQ(flatTextOf(*bodyText(table)).toStdString(), "x[img 120x90 hspace=10] y|[hr 50% size=3]|z[img 4x3]");
}

TEST(RendererTest, PicturesFoundByNameTakeTheLastResourceOfThatName)
{
    // Pictures not at their own URL are looked for by their file name among
    // the page's resources: every one of them finds the last resource of
    // that name, and one of another name is not taken for it.
    const auto png = [](int width, int height) {
        return std::make_shared<const QByteArray>(pftest::pngBytes(QSize(width, height), Qt::blue));
    };
    const auto p = pageWithResources({
        {kPageURL, std::make_shared<const QByteArray>(QByteArray(
                       "<body>a<img src='x/dot.png'>b<img src='y/dot.png'>c<img src='z/spot.png'>d"
                       "<img src='w/dot.png'></body>"))},
        {QStringLiteral("http://test.example/a/dot.png"), png(2, 5)},
        {QStringLiteral("http://test.example/images/dot.png"), png(4, 3)},
        {QStringLiteral("http://test.example/images/dots.png"), png(7, 7)},
    });
    const MQTableObjectRef table = render(p);
    ASSERT_TRUE(table);
    EXPECT_EQ(flatTextOf(*bodyText(table)).toStdString(), "a[img 4x3]b[img 4x3]c[img 0x0]d[img 4x3]");
}

TEST(RendererTest, LoneImageLineBecomesATable)
{
    const auto imageText = [] {
        auto attachment = std::make_shared<kit::TextAttachment>();
        attachment->setAttachmentCell(MQImageDataCell::imageCellForData(nullptr));
        return kit::TextAttachment::attributedStringWithAttachment(attachment);
    };
    struct Case { QString before; QString after; QString flat; };
    const Case cases[] = {
        {QStringLiteral("a\n"), QStringLiteral("\nb"), QStringLiteral("a|{[img 0x0]}b")},
        {QStringLiteral("a\n"), QString(), QStringLiteral("a|{[img 0x0]}")},
        {QStringLiteral("a "), QStringLiteral("\nb"), QStringLiteral("a [img 0x0]|b")},
    };
    for (const Case &c : cases) {
        kit::MutableAttributedString text(c.before);
        text.append(imageText());
        text.append(kit::AttributedString(c.after));
        MQHTMLRenderer::encapsulateLoneImageLinesWithinTablesForString(text);
        EXPECT_EQ(flatTextOf(text).toStdString(), c.flat.toStdString());
    }
}

TEST(RendererTest, InlineFramesStopAtCycles)
{
    const auto p = pageWithResources({
        {kPageURL, std::make_shared<const QByteArray>(QByteArray(
                       "<body>outer<iframe src='page.html'></iframe><iframe src='a.html'></iframe></body>"))},
        {QStringLiteral("http://test.example/dir/a.html"),
         std::make_shared<const QByteArray>(QByteArray("<body>A<iframe src='b.html'></iframe></body>"))},
        {QStringLiteral("http://test.example/dir/b.html"),
         std::make_shared<const QByteArray>(QByteArray("<body>B<iframe src='a.html'></iframe>"
                                                       "<iframe src='page.html'></iframe></body>"))},
    });
    const MQTableObjectRef table = render(p);
    ASSERT_TRUE(table);
    const QString words = pftest::renderedWords(*table);
    EXPECT_EQ(words, QStringLiteral("outer A B"));
}

TEST(RendererTest, InlineFramesStopAtDepth)
{
    MQHTMLObject::ResourceDictionary resources;
    resources.insert(kPageURL, std::make_shared<const QByteArray>(QByteArray("<body>0<iframe src='f1.html'></iframe>")));
    for (int i = 1; i < 40; ++i) {
        resources.insert(QStringLiteral("http://test.example/dir/f%1.html").arg(i),
                         std::make_shared<const QByteArray>(
                             QStringLiteral("<body>%1<iframe src='f%2.html'></iframe>").arg(i).arg(i + 1).toUtf8()));
    }
    const MQTableObjectRef table = render(pageWithResources(resources));
    ASSERT_TRUE(table);
    const QStringList words = pftest::renderedWords(*table).split(QLatin1Char(' '));
    EXPECT_EQ(words.size(), MQHTMLRenderer::kMaxFrameDepth);
    EXPECT_EQ(words.last(), QString::number(MQHTMLRenderer::kMaxFrameDepth - 1));
}

// Frames and in-line frames that fan out: pages of each level framing the
// four pages of the next, 4^levels frames in all. The rendering stops at its
// frame budget (and makes each in-line frame's page once).
TEST(RendererTest, FramesThatFanOutStopAtTheFrameBudget)
{
    for (const bool inlineFrames : {true, false}) {
        const int levels = inlineFrames ? 10 : 8;
        MQHTMLObject::ResourceDictionary resources;
        for (int level = 0; level < levels; ++level) {
            for (int i = 0; i < 4; ++i) {
                QByteArray html;
                if (level + 1 < levels) {
                    html = inlineFrames ? "<body>" : "<frameset cols='*,*,*,*'>";
                    for (int j = 0; j < 4; ++j) {
                        const QString tag = inlineFrames ? QStringLiteral("<iframe src='p%1-%2.html'></iframe>")
                                                         : QStringLiteral("<frame src='p%1-%2.html'>");
                        html += tag.arg(level + 1).arg(j).toLatin1();
                    }
                    html += inlineFrames ? "</body>" : "</frameset>";
                } else {
                    html = "<body>leaf</body>";
                }
                const QString url = level == 0 && i == 0 ? kPageURL : QStringLiteral("http://test.example/dir/p%1-%2.html").arg(level).arg(i);
                resources.insert(url, std::make_shared<const QByteArray>(html));
            }
        }
        const MQTableObjectRef table = render(pageWithResources(resources));
        ASSERT_TRUE(table) << inlineFrames;
        const QStringList words = pftest::renderedWords(*table).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        EXPECT_GT(words.size(), 0) << inlineFrames;
        EXPECT_LE(words.size(), MQHTMLRenderer::kMaxFramesPerPage) << inlineFrames;
    }
}

// Tables place each cell in time independent of the cells before it (a walk
// over every cell per placement made 4,000 rows of 10 cells take 11 s), and
// spans are clamped to the rows the table has (50 cells spanning 1000 x 1000
// over 100 rows took 45 s and 1.2 GB to index).
TEST(RendererTest, LargeTablesAndHugeSpansStayInProportion)
{
    QByteArray rows = "<body><table>";
    for (int r = 0; r < 2000; ++r) {
        rows += "<tr>";
        for (int c = 0; c < 10; ++c)
            rows += "<td>x";
    }
    rows += "</table></body>";
    const MQTableObjectRef root = render(page(rows));
    ASSERT_TRUE(root);
    const auto grid = MQTableObject::tableFromAttributeValue(bodyText(root)->attribute(MQTableAttributeName, 0));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->numOfRows(), 2000);
    EXPECT_EQ(grid->numOfCols(), 10);
    EXPECT_EQ(grid->cellCount(), 20000);

    QByteArray spans = "<body><table>";
    for (int r = 0; r < 100; ++r) {
        spans += "<tr>";
        if (r % 2 == 0)
            spans += "<td rowspan=1000 colspan=1000>s";
        spans += "<td>x";
    }
    spans += "</table></body>";
    const MQTableObjectRef spanRoot = render(page(spans));
    ASSERT_TRUE(spanRoot);
    const auto spanned = MQTableObject::tableFromAttributeValue(bodyText(spanRoot)->attribute(MQTableAttributeName, 0));
    ASSERT_TRUE(spanned);
    EXPECT_LE(spanned->numOfRows(), 100);
    for (const auto &cell : spanned->cellArray())
        EXPECT_LE(qint64(cell->yLocation()) + cell->rowSpan(), 100);
}

// A declaration listing 20,000 families: only the first few are tried,
// each through the per-family cache, and the text keeps the default font.
TEST(RendererTest, LongFontFamilyListsAreBounded)
{
    QByteArray families;
    for (int i = 0; i < 20000; ++i)
        families += "nosuchfamily" + QByteArray::number(i) + ", ";
    families += "serif";
    const MQTableObjectRef table = render(page("<body><p style='font-family:" + families + "'>words</p></body>"));
    ASSERT_TRUE(table);
    EXPECT_EQ(pftest::renderedWords(*table), QStringLiteral("words"));
}

TEST(RendererTest, DeepNestingStaysBoundedAndKeepsWords)
{
    QByteArray html = "<body>";
    for (int i = 0; i < 3000; ++i)
        html += "<div><blockquote><span>";
    html += "deepest";
    const MQTableObjectRef table = render(page(html));
    ASSERT_TRUE(table);
    EXPECT_EQ(pftest::renderedWords(*table), QStringLiteral("deepest"));
}

TEST(RendererTest, FormControlsBecomePictures)
{
    struct Case { const char *html; QSize size; };
    const Case cases[] = {
        {"<input size='30'>", QSize(150, 22)},
        {"<input type='password' size='200'>", QSize(100, 22)},
        {"<input type='checkbox'>", QSize(20, 13)},
        {"<input type='RADIO'>", QSize(20, 13)},
        {"<input type='hidden' value='x'>", QSize()},
        {"<input type='button'>", QSize()},
        {"<select></select>", QSize()},
        {"<select><option>a<option selected>b</select>", QSize(84, 16)},
    };
    for (const Case &c : cases) {
        const MQTableObjectRef table = render(page(QByteArray("<body>") + c.html + "</body>"));
        ASSERT_TRUE(table);
        const kit::MutableAttributedString &text = *bodyText(table);
        const qsizetype at = text.string().indexOf(QChar(kit::AttachmentCharacter));
        if (!c.size.isValid()) {
            EXPECT_EQ(at, -1) << c.html;
            continue;
        }
        ASSERT_GE(at, 0) << c.html;
        const auto attachment = text.attribute(kit::AttachmentAttributeName, at).value<kit::TextAttachmentRef>();
        ASSERT_TRUE(attachment && attachment->fileWrapper()) << c.html;
        EXPECT_EQ(attachment->fileWrapper()->preferredFilename(), QStringLiteral("formelement.tif"));
        EXPECT_EQ(QImage::fromData(attachment->fileWrapper()->regularFileContents()).size(), c.size) << c.html;
    }
    // A submit button without value is titled, so it is wider than its margins.
    const QImage submit = MQHTMLRenderer::buttonStandInImageWithTitle(QStringLiteral("Submit"));
    EXPECT_GT(submit.width(), 20);
    EXPECT_EQ(submit.height(), 22);
    EXPECT_EQ(MQHTMLRenderer::popUpMenuStandInImageFromOptions({QString(1000, QLatin1Char('W'))}, 0).width(), 620);
}

TEST(RendererTest, SelectOptionsCountGroupLabels)
{
    const auto p = page("<body><select><optgroup label='G'><option>a</optgroup><option selected label='L'>b</select></body>");
    MQHTMLRenderer renderer(p);
    HTMLElementNode *select = nullptr;
    HTMLDocumentTree *tree = p->htmlParser()->documentTree();
    for (MQTreeNode *n = tree; n; n = n->nextDepthFirstNodeWithRoot(tree)) {
        auto *node = static_cast<HTMLTreeNode *>(n);
        if (node->entityKind() == EHTMLEntity_StartTag && node->elementKind() == EHTMLElement_SELECT)
            select = static_cast<HTMLElementNode *>(node);
    }
    ASSERT_TRUE(select);
    const auto options = renderer.parseFormOptionsForSelectElement(select);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->labels, (QStringList{QStringLiteral("G"), QStringLiteral("a"), QStringLiteral("L")}));
    EXPECT_EQ(options->selected, 2);
    EXPECT_EQ(options->values, (QStringList{QString(), QString(), QString()}));
}

TEST(RendererTest, RendersOnAWorkerThreadAsOnTheMainThread)
{
    const QByteArray html = pftest::readFixture(QStringLiteral("render/lists.html"));
    const QString onMain = describeHTML(html);
    QString onWorker;
    std::thread worker([&] { onWorker = describeHTML(html); });
    worker.join();
    EXPECT_EQ(onWorker.toStdString(), onMain.toStdString());
}

// The main thread asks a page's elements for their computed styles while the
// render thread renders the same page: the styles' caches are filled under
// the page's style lock, and the table comes out as a render alone makes it.
TEST(RendererTest, StylesAskedOnTheMainThreadWhileAWorkerRenders)
{
    const QByteArray html = pftest::readFixture(QStringLiteral("render/lists.html"));
    const QString alone = describeHTML(html);
    const std::shared_ptr<MQHTMLObject> shared = page(html);
    HTMLDocumentTree *tree = shared->HTMLParserWithParsedCSS()->documentTree();
    ASSERT_TRUE(tree);
    std::vector<const HTMLElementNode *> elements;
    for (MQTreeNode *n = tree->nextDepthFirstNodeWithRoot(tree); n; n = n->nextDepthFirstNodeWithRoot(tree)) {
        if (static_cast<HTMLTreeNode *>(n)->entityKind() == EHTMLEntity_StartTag)
            elements.push_back(static_cast<const HTMLElementNode *>(n));
    }
    ASSERT_GT(elements.size(), 10u);
    QString rendered;
    std::thread worker([&] {
        const MQTableObjectRef table = render(shared);
        rendered = table ? pftest::describeTable(*table) : QStringLiteral("(null)");
    });
    // From the deepest element up, so that both threads fill caches at once.
    qsizetype styled = 0;
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        if (HTMLElementStyles::computedCSSProperties(*it))
            ++styled;
        (*it)->hasClassWithHash(HTMLElementNode::classNameHash(u"x"));
    }
    worker.join();
    EXPECT_EQ(styled, qsizetype(elements.size()));
    EXPECT_EQ(rendered.toStdString(), alone.toStdString());
}

TEST(RendererTest, AnchorsFoundThroughRememberedAncestorsKeepTheirDistance)
{
    // Runs ask for their nearest A in document order, and an element's
    // answer is remembered: a later run below it, beside it or after its A
    // must still get its own distance (the link five levels down, not six)
    // and nothing outside the A.
    const MQTableObjectRef table = render(page(
        "<body><p><a href='x.html' name='n'><i><b>two</b>one</i>zero<i><b><u><s><em>five<span>six</span></em>"
        "</s></u></b></i></a>out<a name='m'><i>named</i></a></p>after</body>"));
    ASSERT_TRUE(table);
    const kit::MutableAttributedString &text = *bodyText(table);
    const struct {
        const char *word;
        bool link;
        const char *name;   // null: no anchor at all
    } rows[] = {
        {"two", true, "n"}, {"one", true, "n"}, {"zero", true, "n"}, {"five", true, "n"},
        {"six", false, "n"}, {"out", false, nullptr}, {"named", false, "m"}, {"after", false, nullptr},
    };
    for (const auto &row : rows) {
        const qsizetype at = text.string().indexOf(QString::fromLatin1(row.word));
        ASSERT_GE(at, 0) << row.word;
        const QVariant anchor = text.attribute(MQAnchorAttributeName, at);
        EXPECT_EQ(anchor.isValid(), row.name != nullptr) << row.word;
        if (!row.name)
            continue;
        EXPECT_EQ(anchor.toMap().contains(MQAnchorHRefKey), row.link) << row.word;
        EXPECT_EQ(anchor.toMap().value(MQAnchorNameKey).toString(), QString::fromLatin1(row.name)) << row.word;
    }
}

TEST(RendererTest, LinkedRunsTakingTurnsBetweenFormatsKeepTheirOwnLinkAndFont)
{
    // The runs of two links take turns between the text's format and code's,
    // and the text around them has a third: each run keeps its own link and
    // its own font however often the pairs come back.
    const MQTableObjectRef table = render(page(
        "<body><p><a href='a.html'>x<code>y</code>z<code>w</code></a> <a href='b.html'>p<code>q</code>s</a> "
        "r<code>t</code><a href='a.html'>u<code>v</code></a></p></body>"));
    ASSERT_TRUE(table);
    const kit::MutableAttributedString &text = *bodyText(table);
    const struct {
        char letter;
        const char *link;   // null: none
        bool code;
    } rows[] = {
        {'x', "a.html", false}, {'y', "a.html", true}, {'z', "a.html", false}, {'w', "a.html", true},
        {'p', "b.html", false}, {'q', "b.html", true}, {'s', "b.html", false}, {'r', nullptr, false},
        {'t', nullptr, true}, {'u', "a.html", false}, {'v', "a.html", true},
    };
    const auto fontAt = [&](char letter) {
        return text.attribute(kit::FontAttributeName, text.string().indexOf(QLatin1Char(letter))).value<QFont>();
    };
    ASSERT_NE(fontAt('x').family(), fontAt('y').family());
    for (const auto &row : rows) {
        const qsizetype at = text.string().indexOf(QLatin1Char(row.letter));
        ASSERT_GE(at, 0) << row.letter;
        const QVariant anchor = text.attribute(MQAnchorAttributeName, at);
        EXPECT_EQ(anchor.isValid(), row.link != nullptr) << row.letter;
        if (row.link) {
            EXPECT_EQ(anchor.toMap().value(MQAnchorHRefKey).toUrl(),
                      QUrl(QStringLiteral("http://test.example/dir/") + QLatin1String(row.link))) << row.letter;
        }
        EXPECT_EQ(fontAt(row.letter), fontAt(row.code ? 'y' : 'x')) << row.letter;
    }
}

TEST(RendererTest, AnchorsOfDeepTextAreFoundOncePerElement)
{
    // Text at every level of a deep page: each run asks for its nearest A;
    // the answers are remembered, so the page costs its size, not its depth
    // squared. The link reaches five levels down, the name all the way.
    constexpr int kDepth = 20000;
    QByteArray html = "<body><a href='x.html' name='n'>top";
    for (int i = 0; i < kDepth; ++i)
        html += "<span>t";
    html += "</a>after</body>";
    const MQTableObjectRef table = render(page(html));
    ASSERT_TRUE(table);
    const kit::MutableAttributedString &text = *bodyText(table);
    const QVariantMap top = text.attribute(MQAnchorAttributeName, 0).toMap();
    EXPECT_EQ(top.value(MQAnchorHRefKey).toUrl(), QUrl(QStringLiteral("http://test.example/dir/x.html")));
    const qsizetype deep = text.string().lastIndexOf(QLatin1Char('t'), text.string().indexOf(QStringLiteral("after")) - 1);
    ASSERT_GT(deep, 0);
    const QVariantMap deepAnchor = text.attribute(MQAnchorAttributeName, deep).toMap();
    EXPECT_FALSE(deepAnchor.contains(MQAnchorHRefKey));
    EXPECT_EQ(deepAnchor.value(MQAnchorNameKey).toString(), QStringLiteral("n"));
    EXPECT_FALSE(text.attribute(MQAnchorAttributeName, text.length() - 1).isValid());
}

namespace {

// Every run of every cell's text below `table`, nested tables' included,
// with the text it is in.
struct RenderedRun
{
    MQMutableAttributedStringRef text;
    kit::AttributedString::Run run;
};

void collectRuns(const MQTableObject &table, std::vector<RenderedRun> &runs)
{
    for (const auto &cell : table.cellArray()) {
        const MQMutableAttributedStringRef &text = cell->MAString();
        for (const kit::AttributedString::Run &run : text->runs()) {
            runs.push_back({text, run});
            if (const auto nested = MQTableObject::tableFromAttributeValue(run.attributes.value(MQTableAttributeName)))
                collectRuns(*nested, runs);
        }
    }
}

} // namespace

// The runs of a rendered page that have equal attributes, in one cell or in
// many (list items and blocks are nested tables), hold one dictionary, so
// that layout knows a format by it; an edit of one run changes that run.
TEST(RendererTest, EqualRunsOfAPageShareOneDictionary)
{
    const MQTableObjectRef table = render(page(
        "<body><p>Plain <b>bold</b> and <a href='x.html'>a link</a>.</p>"
        "<ul><li>Item <b>bold</b> <a href='x.html'>a link</a></li><li>Second <i>italic</i></li></ul>"
        "<blockquote><p>Quoted <b>bold</b></p></blockquote>"
        "<p>Plain <i>italic</i>, <b>bold</b> and <a href='x.html'>a link</a> again.</p></body>"));
    ASSERT_TRUE(table);
    std::vector<RenderedRun> runs;
    collectRuns(*table, runs);
    qsizetype equalPairs = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        const QVariantMap &a = runs[i].run.attributes;
        if (a.isEmpty() || a.contains(MQTableAttributeName))
            continue;
        for (size_t j = i + 1; j < runs.size(); ++j) {
            const QVariantMap &b = runs[j].run.attributes;
            if (!(a == b))
                continue;
            ++equalPairs;
            EXPECT_TRUE(a.isSharedWith(b)) << kit::AttributedString(QStringLiteral("x"), a).description().toStdString();
        }
    }
    // The same bold, link and body formats stand in several cells.
    EXPECT_GE(equalPairs, 3);

    // The first bold run, and a run elsewhere that shares its dictionary.
    const auto bold = std::find_if(runs.begin(), runs.end(), [](const RenderedRun &r) {
        return r.text->string().mid(r.run.range.location, r.run.range.length) == QStringLiteral("bold");
    });
    ASSERT_NE(bold, runs.end());
    std::vector<RenderedRun> others;
    for (const RenderedRun &r : runs) {
        if (&r != &*bold && r.run.attributes.isSharedWith(bold->run.attributes))
            others.push_back(r);
    }
    ASSERT_FALSE(others.empty());
    const QVariantMap saved = bold->run.attributes;
    bold->text->addAttribute(kit::ForegroundColorAttributeName, QColor(Qt::blue), bold->run.range);
    EXPECT_EQ(bold->text->attribute(kit::ForegroundColorAttributeName, bold->run.range.location).value<QColor>(),
              QColor(Qt::blue));
    for (const RenderedRun &other : others) {
        const QVariantMap now = other.text->attributesAtIndex(other.run.range.location);
        EXPECT_EQ(now, saved);
        EXPECT_FALSE(now.contains(kit::ForegroundColorAttributeName));
    }

    // Links made active, each on its own, share again: the body's two
    // links to one place in one format.
    kit::MutableAttributedString active(*bodyText(table));
    MQHTMLRenderer::makeAnchorLinksActive(true, active);
    std::vector<QVariantMap> links;
    for (const kit::AttributedString::Run &run : active.runs()) {
        if (run.attributes.contains(kit::LinkAttributeName))
            links.push_back(run.attributes);
    }
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0], links[1]);
    EXPECT_TRUE(links[0].isSharedWith(links[1]));
}

// Fuzzes the text layout engine: fuzzed text (sizes, extreme indents, tabs,
// line heights, attachments of any size, form feeds, bidirectional text,
// combining marks) poured through fuzzed containers, then edited.
// Invariants: the containers' glyph ranges are contiguous and in order and
// cover the text; every glyph's container and line agree with them; hit tests
// land inside the text; a layout brought up to date after edits equals a
// layout of the edited text made afresh.

#include "kit/text/AttributeNames.h"
#include "kit/text/LayoutManager.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/ParagraphStyle.h"
#include "kit/text/TextAttachment.h"
#include "kit/text/TextAttachmentCell.h"
#include "kit/text/TextContainer.h"
#include "kit/text/TextStorage.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Reads the input as a stream of small choices that build a chain of containers, a styled text and
// up to four edits. The same stream also picks the probes that check makes, once after the first
// layout and once after the edits. The container ranges from the second check are then compared
// with those of a new layout over the same text and container sizes. The order of reads is the
// input format: adding or moving one changes the meaning of every later byte, so saved inputs
// would build something else.
struct Reader
{
    const uint8_t *data;
    size_t size;
    size_t at = 0;
    bool done() const { return at >= size; }
    // Past the end this gives 0 and stays put, so callers need no length checks. A loop that runs
    // until the input is used up must ask done() instead.
    uint8_t byte() { return at < size ? data[at++] : 0; }
    // Two lengths, read in this order (the arguments of one call would be
    // read in whatever order the compiler picks).
    QSizeF size2()
    {
        const double width = length();
        const double height = length();
        return QSizeF(width, height);
    }
    QPointF point2()
    {
        const double x = length();
        const double y = length();
        return QPointF(x, y);
    }
    // A length: small mostly, sometimes extreme, negative or not finite.
    double length()
    {
        const uint8_t b = byte();
        switch (b) {
        case 250: return 1e9;
        case 251: return -1e9;
        case 252: return std::numeric_limits<double>::infinity();
        case 253: return std::nan("");
        case 254: return 0.0;
        case 255: return 1e30;
        // Odd bytes stand for themselves and even ones are stretched: 101 gives 101, 100 gives
        // 350. The largest ordinary length is 868, from 248.
        default: return double(b) * (b & 1 ? 1.0 : 3.5);
        }
    }
};

// An attachment whose size and offset come unfiltered from the input, so the layout may be told a
// negative, infinite or NaN size.
class FuzzCell : public kit::TextAttachmentCell
{
public:
    FuzzCell(QSizeF size, QPointF offset) : m_size(size), m_offset(offset) {}
    QSizeF cellSize() const override { return m_size; }
    QPointF cellBaselineOffset() const override { return m_offset; }
    void draw(QPainter *painter, const QRectF &frame) override
    {
        // isValid turns away empty, negative and NaN sizes, and the upper bounds keep huge frames
        // from the painter.
        if (frame.isValid() && frame.width() < 1e5 && frame.height() < 1e5)
            painter->fillRect(frame, Qt::blue);
    }

private:
    QSizeF m_size;
    QPointF m_offset;
};

// Holds 32 entries, so each is picked by 8 of the 256 byte values, and the space, listed twice, by
// 16. The two halves of a surrogate pair are separate entries, so they can turn up alone or in the
// wrong order. Changing the count or order changes the text of saved inputs.
const char16_t Palette[] = {u'a',    u'b',    u'W',    u' ',    u' ',    u'\t',   u'\n',   u'\r',   0x000C,
                            0x2029,  0x0085,  0x2028,  0x05D0,  0x05E9,  0x0627,  0x0644,  0x0301,  0x0308,
                            0x200F,  0x202E,  0xFFFC,  0xFDD0,  0x200B,  u'.',    u'1',    0xD83D,  0xDE00,
                            0x4E2D,  0x0E01,  0x00AD,  u'-',    0xFEFF};

// Writes straight to stderr, because the message handler installed for this target drops what goes
// through Qt's logging.
void fail(const char *what)
{
    std::fprintf(stderr, "text_layout invariant broken: %s\n", what);
    std::abort();
}

// One range per container, in chain order; the final comparison indexes both lists alike.
struct Laid
{
    std::vector<kit::Range> ranges;
};

// Each call uses up input: three bytes per probe and two per container. Once the input has run
// out, the probes all fall on glyph 0 and the points on the origin.
Laid check(kit::LayoutManager &layout, const std::vector<std::unique_ptr<kit::TextContainer>> &containers,
           qsizetype length, Reader &reader)
{
    Laid laid;
    qsizetype expected = 0;
    for (const auto &container : containers) {
        const kit::Range range = layout.glyphRangeForTextContainer(container.get());
        // Each range must start where the one before ended: (0, 10) then (10, 5) passes and leaves
        // 15 expected. A container without text still needs a zero-length range at that place.
        if (range.isNotFound() || range.location != expected || range.length < 0) {
            std::fprintf(stderr, "container %d of %d: (%lld, %lld) after %lld, text %lld\n",
                         int(laid.ranges.size()), int(containers.size()), (long long)range.location,
                         (long long)range.length, (long long)expected, (long long)length);
            fail("container ranges are contiguous and in order");
        }
        expected = range.end();
        laid.ranges.push_back(range);
    }
    // A glyph count is compared with a character count here, so the check relies on one glyph
    // index per character. Text too long for the containers must still be counted in one of them.
    if (!containers.empty() && expected != length)
        fail("the chain holds the whole text");
    // Queries about some glyphs agree with the ranges.
    for (int probe = 0; probe < 6 && length > 0; ++probe) {
        // Scales the byte to the text, always below length: with 1000 characters, 128 gives 500
        // and 255 gives 996.
        const qsizetype glyph = qsizetype(reader.byte()) * length / 256;
        kit::Range effective;
        kit::TextContainer *container = layout.textContainerForGlyphAtIndex(glyph, &effective);
        if (!container || !effective.contains(glyph))
            fail("the container of a glyph holds it");
        kit::Range line;
        const QRectF rect = layout.lineFragmentRectForGlyphAtIndex(glyph, &line);
        // The ranges must nest: the glyph in its line, the line in its container's range. Of the
        // rectangle, only the height has to be finite.
        if (!line.contains(glyph) || !effective.contains(line) || !std::isfinite(rect.height()))
            fail("a glyph's line lies in its container");
        const qsizetype span = reader.byte();
        const bool toTrailingEdge = reader.byte() & 1;
        // The result is dropped; the call only has to return. The span of up to 255 is not cut to
        // the text, so it may run past the end.
        layout.rectsForCharacterRange(kit::Range(glyph, span), container, toTrailingEdge);
        layout.insertionPointRect(glyph);
    }
    for (const auto &container : containers) {
        const QPointF point = reader.point2();
        qreal fraction = 0.0;
        const qsizetype glyph = layout.glyphIndexForPoint(point, container.get(), &fraction);
        // No hit is a fair answer, as the point may be far outside or NaN. For an empty text the
        // bound becomes 0, so index 0 passes as well.
        if (glyph != kit::NotFound && (glyph < 0 || glyph > std::max<qsizetype>(0, length - 1)))
            fail("hit tests land inside the text");
        // Written as a negated inside test so that NaN fails.
        if (glyph != kit::NotFound && !(fraction >= 0.0 && fraction <= 1.0))
            fail("the fraction lies in [0, 1]");
        const qsizetype index = layout.characterIndexForPoint(point, container.get());
        // A character index may equal the length, the place behind the last character, while a
        // glyph index may not: for 10 characters the bounds are 10 and 9.
        if (index != kit::NotFound && (index < 0 || index > length))
            fail("character hits land inside the text");
    }
    layout.extraLineFragmentRect();
    return laid;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The application keeps a reference to argc and uses argv for as long as it lives, so these
    // are static.
    static int argc = 1;
    static char name[] = "fuzz_text_layout";
    static char *argv[] = {name, nullptr};
    // Runs on the first input only. The platform variable has to be set before the application is
    // constructed, since that is when the platform plugin is chosen.
    static QGuiApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        return new QGuiApplication(argc, argv);
    }();
    (void)app;

    Reader reader{data, size};
    // The chain.
    std::vector<std::unique_ptr<kit::TextContainer>> containers;
    // At least one container, at most six; front() and the modulo by containers.size() further
    // down depend on the list not being empty.
    const int count = 1 + reader.byte() % 6;
    for (int i = 0; i < count; ++i) {
        auto container = std::make_unique<kit::TextContainer>(reader.size2());
        // Padding of 0 to 11 is set whatever the width, so it can exceed the container.
        container->setLineFragmentPadding(reader.byte() % 12);
        containers.push_back(std::move(container));
    }

    // The text.
    kit::MutableAttributedString text;
    // The current attributes. Fonts, styles and the other settings replace entries here and stay
    // in force for all later text until replaced again.
    QVariantMap attributes{{kit::FontAttributeName, QFont(QStringLiteral("DejaVu Sans"), 12)}};
    std::vector<std::shared_ptr<kit::TextAttachment>> attachments;
    // The limit is tested between operations, so a last chunk of 24 characters can take the text
    // from 2999 to 3023.
    while (!reader.done() && text.length() < 3000) {
        const uint8_t op = reader.byte();
        switch (op % 6) {
        case 0:
        case 1: {
            QString chunk;
            const int n = 1 + reader.byte() % 24;
            for (int i = 0; i < n; ++i)
                chunk.append(QChar(Palette[reader.byte() % (sizeof(Palette) / sizeof(Palette[0]))]));
            text.append(kit::AttributedString(chunk, attributes));
            break;
        }
        case 2: {
            QFont font(reader.byte() & 1 ? QStringLiteral("DejaVu Sans") : QStringLiteral("Liberation Serif"));
            const uint8_t size = reader.byte();
            const double step = reader.byte() & 1 ? 8.0 : 0.25;
            // The 0.5 keeps the size above zero, as Qt requires. The fine step reaches 64.25
            // points, the coarse one 2040.5.
            font.setPointSizeF(0.5 + size * step);
            attributes.insert(kit::FontAttributeName, font);
            break;
        }
        case 3: {
            // Starts from a default style each time, so nothing carries over from the previous
            // one.
            kit::MutableParagraphStyle style;
            style.setAlignment(kit::TextAlignment(reader.byte() % 5));
            style.setFirstLineHeadIndent(float(reader.length()));
            style.setHeadIndent(float(reader.length()));
            style.setTailIndent(float(reader.byte() & 1 ? -reader.length() : reader.length()));
            QList<kit::TextTab> tabs;
            const int tabCount = reader.byte() % 5;
            // Stops are kept in input order, so they may be unsorted, repeated or negative. The
            // braces guarantee that the type byte is read before the position.
            for (int i = 0; i < tabCount; ++i)
                tabs.append(kit::TextTab{kit::TextTab::Type(reader.byte() % 4), float(reader.length())});
            style.setTabStops(tabs);
            style.setDefaultTabInterval(float(reader.length()));
            style.setMinimumLineHeight(float(reader.length()));
            // The zero branch reads no length, so the selector byte also decides where the
            // following fields start in the input.
            style.setMaximumLineHeight(float(reader.byte() & 1 ? reader.length() : 0.0));
            // One selector value in four sets a multiple; a length of 350 becomes 7.
            style.setLineHeightMultiple(float(reader.byte() % 4 == 0 ? reader.length() / 50.0 : 0.0));
            style.setLineSpacing(float(reader.length()));
            style.setParagraphSpacing(float(reader.length()));
            style.setParagraphSpacingBefore(float(reader.length()));
            style.setBaseWritingDirection(kit::WritingDirection(int(reader.byte() % 3) - 1));
            style.setLineBreakMode(kit::LineBreakMode(reader.byte() % 6));
            attributes.insert(kit::ParagraphStyleAttributeName, QVariant::fromValue(kit::ParagraphStyle(style)));
            break;
        }
        case 4: {
            auto attachment = std::make_shared<kit::TextAttachment>();
            const QSizeF cellSize = reader.size2();
            const QPointF offset = reader.point2();
            attachment->setAttachmentCell(std::make_shared<FuzzCell>(cellSize, offset));
            attachments.push_back(attachment);
            // A copy, so that the attachment belongs to its one character and later text does not
            // inherit it.
            QVariantMap withAttachment = attributes;
            withAttachment.insert(kit::AttachmentAttributeName, QVariant::fromValue(attachment));
            text.append(kit::AttributedString(QString(QChar(kit::AttachmentCharacter)), withAttachment));
            break;
        }
        case 5: {
            const uint8_t which = reader.byte() % 5;
            // Read before the switch for all five cases, so superscript and ligature consume this
            // byte too and then take their own value from the next one.
            const double value = reader.length();
            switch (which) {
            case 0: attributes.insert(kit::KernAttributeName, value); break;
            case 1: attributes.insert(kit::BaselineOffsetAttributeName, value); break;
            case 2: attributes.insert(kit::SuperscriptAttributeName, int(reader.byte()) - 128); break;
            case 3: attributes.insert(kit::LigatureAttributeName, int(reader.byte() % 3)); break;
            case 4: attributes.insert(kit::StrokeWidthAttributeName, value - 100.0); break;
            }
            break;
        }
        }
        // 255 % 6 is 3, so the stop byte first reads a whole paragraph style, which no text then
        // uses.
        if (op == 0xFF)
            break;   // what follows drives the edits
    }

    kit::TextStorage storage(text);
    // The layout gets raw container pointers while the vector keeps ownership. The vector is
    // declared earlier, so the containers outlive the layout.
    kit::LayoutManager layout;
    storage.addLayoutManager(&layout);
    for (const auto &container : containers)
        layout.addTextContainer(container.get());
    check(layout, containers, storage.length(), reader);
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    {
        // The inner scope ends the painter before anything else happens to the image.
        QPainter painter(&image);
        layout.drawTextContainer(&painter, containers.front().get(), QPointF(-reader.length(), 0));
    }

    // Edits and container changes, then the layout must equal a fresh one.
    for (int step = 0; step < 4 && !reader.done(); ++step) {
        const qsizetype length = storage.length();
        // Multiplying by length + 1 lets an edit fall at the very end: with 3 characters, 255
        // gives 3. An empty text reads no byte here.
        const qsizetype at = length ? qsizetype(reader.byte()) * (length + 1) / 256 : 0;
        const int kind = reader.byte() % 5;
        // Tracing reads nothing from the input, so a traced run makes the same edits as an
        // untraced one.
        if (qEnvironmentVariableIsSet("PF_FUZZ_TRACE"))
            std::fprintf(stderr, "edit kind %d\n", kind);
        switch (kind) {
        case 0: {
            QString typed;
            const int n = 1 + reader.byte() % 6;
            for (int i = 0; i < n; ++i)
                typed.append(QChar(Palette[reader.byte() % (sizeof(Palette) / sizeof(Palette[0]))]));
            storage.replaceCharacters(kit::Range(at, 0), typed);
            break;
        }
        // The range is not cut to the text, so near the end it can reach up to 15 characters past
        // it.
        case 1: storage.deleteCharacters(kit::Range(at, reader.byte() % 16)); break;
        case 2: {
            const int points = 1 + reader.byte() % 60;
            const qsizetype span = reader.byte() % 32;
            storage.addAttribute(kit::FontAttributeName, QFont(QStringLiteral("DejaVu Sans"), points), kit::Range(at, span));
            break;
        }
        case 3: {
            const size_t which = reader.byte() % containers.size();
            containers[which]->setSize(reader.size2());
            break;
        }
        case 4: {
            // The CR and the LF go in as two changes of one editing group, the LF right behind the
            // CR, so a line ending is put together from separate edits.
            storage.beginEditing();
            storage.replaceCharacters(kit::Range(at, reader.byte() % 4), QStringLiteral("\r"));
            storage.replaceCharacters(kit::Range(std::min(at + 1, storage.length()), 0), QStringLiteral("\n"));
            storage.endEditing();
            break;
        }
        }
        if (qEnvironmentVariableIsSet("PF_FUZZ_TRACE"))
            std::fprintf(stderr, "step %d at %lld: length now %lld\n", step, (long long)at, (long long)storage.length());
        // Query part of the way only, sometimes, so the next edit meets a partial layout.
        if (reader.byte() & 1)
            layout.glyphRangeForTextContainer(containers.front().get());
    }
    if (qEnvironmentVariableIsSet("PF_FUZZ_TRACE")) {
        for (QChar c : storage.string())
            std::fprintf(stderr, "%04x ", c.unicode());
        std::fprintf(stderr, "\n");
    }
    // Checks the layout as the edits left it, including any part not queried between steps, and
    // keeps the ranges for the comparison.
    const Laid edited = check(layout, containers, storage.length(), reader);
    kit::TextStorage freshStorage(storage.attributedString());
    kit::LayoutManager fresh;
    freshStorage.addLayoutManager(&fresh);
    std::vector<std::unique_ptr<kit::TextContainer>> freshContainers;
    for (const auto &container : containers) {
        // Size and padding are taken from the containers as they are now, so a resize made by an
        // edit counts for both layouts.
        freshContainers.push_back(std::make_unique<kit::TextContainer>(container->size()));
        freshContainers.back()->setLineFragmentPadding(container->lineFragmentPadding());
        fresh.addTextContainer(freshContainers.back().get());
    }
    for (size_t i = 0; i < containers.size(); ++i) {
        // Only the split of the text among containers is compared, not line rectangles or glyph
        // positions.
        const kit::Range again = fresh.glyphRangeForTextContainer(freshContainers[i].get());
        if (again != edited.ranges[i]) {
            std::fprintf(stderr, "container %d: edited (%lld, %lld), fresh (%lld, %lld), size %gx%g\n", int(i),
                         (long long)edited.ranges[i].location, (long long)edited.ranges[i].length,
                         (long long)again.location, (long long)again.length, containers[i]->width(),
                         containers[i]->height());
            fail("an edited layout equals a fresh one");
        }
    }
    return 0;
}

// RTF reading and writing speed on a 5 MB document made of the corpus's text
// (the Python HTML documentation that scripts/setup installs), against
// `unrtf --text` reading the same file, measured in the same run.
//
//     build/bench/bench_rtf [--benchmark_filter=...]
//
// The document is the corpus pages' text with their formatting carried over
// (headings large and bold, emphasis, code in Courier, links, list and
// block indents), written by our RTFWriter until it passes 5 MB. Each
// benchmark reports bytes per second of RTF. unrtf's figure is the time to
// convert the 5 MB file less the time to convert a one-word file (its
// start-up and the process's), so the two readers compare on their work.

#include "kit/text/AttributeNames.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/ParagraphStyle.h"
#include "kit/text/RTFReader.h"
#include "kit/text/RTFWriter.h"

#include "support/BenchMain.h"
#include "support/Corpus.h"

#include <benchmark/benchmark.h>

#include <QColor>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <cmath>

namespace {

constexpr qsizetype kDocumentBytes = 5 * 1024 * 1024;

QString decodeEntities(QStringView text)
{
    if (!text.contains(u'&'))
        return text.toString();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            out += text[i];
            continue;
        }
        const qsizetype semi = text.indexOf(u';', i);
        if (semi < 0 || semi - i > 10) {
            out += text[i];
            continue;
        }
        const QStringView name = text.mid(i + 1, semi - i - 1);
        if (name == u"amp")
            out += u'&';
        else if (name == u"lt")
            out += u'<';
        else if (name == u"gt")
            out += u'>';
        else if (name == u"quot")
            out += u'"';
        else if (name == u"para")
            out += u'¶';
        else if (name == u"nbsp")
            out += QChar(0xA0);
        else if (name.startsWith(u"#x"))
            out += QChar(char16_t(name.mid(2).toUInt(nullptr, 16)));
        else if (name.startsWith(u"#"))
            out += QChar(char16_t(name.mid(1).toUInt()));
        else
            out += u'?';
        i = semi;
    }
    return out;
}

// The text of a page with the formatting of its elements, from a simple
// scan of its tags: enough to give the document realistic runs.
void appendPage(kit::MutableAttributedString &out, const QString &html)
{
    static const QRegularExpression tag(QStringLiteral("<(/?)([a-zA-Z0-9]+)([^>]*)>"));
    static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    const QFont body = [] {
        QFont f(QStringLiteral("Times"));
        f.setPointSizeF(12);
        return f;
    }();
    QFont font = body;
    int bold = 0, italic = 0, code = 0, heading = 0, list = 0, quote = 0, skip = 0;
    QString link;
    bool inBody = false;
    auto attributes = [&] {
        QVariantMap a;
        QFont f = code ? QFont(QStringLiteral("Courier")) : body;
        f.setPointSizeF(heading ? 20.0 - 2 * heading : code ? 10.0 : 12.0);
        if (bold || heading)
            f.setBold(true);
        if (italic)
            f.setItalic(true);
        a.insert(kit::FontAttributeName, f);
        if (!link.isEmpty()) {
            a.insert(kit::LinkAttributeName, QUrl(link));
            a.insert(kit::ForegroundColorAttributeName, QColor(0, 0, 238));
            a.insert(kit::UnderlineStyleAttributeName, 1);
        }
        if (list || quote) {
            kit::MutableParagraphStyle s;
            s.setHeadIndent(18.0f * float(list + quote));
            s.setFirstLineHeadIndent(list ? 18.0f * float(list + quote) - 9.0f : 18.0f * float(quote));
            a.insert(kit::ParagraphStyleAttributeName, QVariant::fromValue(kit::ParagraphStyle(s)));
        }
        return a;
    };
    auto newline = [&] {
        if (!out.isEmpty() && out.string().back() != u'\n')
            out.append(kit::AttributedString(QStringLiteral("\n"), attributes()));
    };
    qsizetype at = 0;
    auto it = tag.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (inBody && !skip && m.capturedStart() > at) {
            QString text = decodeEntities(QStringView(html).mid(at, m.capturedStart() - at));
            if (!code)
                text.replace(u'\n', u' ');
            if (!text.trimmed().isEmpty() || code)
                out.append(kit::AttributedString(text, attributes()));
        }
        at = m.capturedEnd();
        const bool close = !m.captured(1).isEmpty();
        const QString name = m.captured(2).toLower();
        const int step = close ? -1 : 1;
        if (name == u"body")
            inBody = !close;
        else if (name == u"script" || name == u"style")
            skip = std::max(0, skip + step);
        else if (name == u"b" || name == u"strong" || name == u"dt")
            bold = std::max(0, bold + step);
        else if (name == u"i" || name == u"em" || name == u"cite")
            italic = std::max(0, italic + step);
        else if (name == u"code" || name == u"pre" || name == u"tt")
            code = std::max(0, code + step);
        else if (name.size() == 2 && name[0] == u'h' && name[1].isDigit()) {
            newline();
            heading = close ? 0 : name[1].digitValue();
        } else if (name == u"ul" || name == u"ol" || name == u"dl")
            list = std::max(0, list + step);
        else if (name == u"blockquote")
            quote = std::max(0, quote + step);
        else if (name == u"a")
            link = close ? QString() : href.match(m.captured(3)).captured(1);
        if (name == u"p" || name == u"div" || name == u"li" || name == u"br" || name == u"pre" || name == u"dd"
            || name == u"tr")
            newline();
        if (!close && name == u"li")
            out.append(kit::AttributedString(QStringLiteral("\u2022\t"), attributes()));
    }
}

struct Document
{
    QByteArray rtf;
    kit::AttributedString text;
    QString path;    // the RTF on disk, for unrtf
    QString small;   // a one-word RTF file
    QTemporaryDir dir;
};

const Document &document()
{
    static Document *doc = [] {
        auto *d = new Document;
        kit::MutableAttributedString text;
        const QStringList pages = pfbench::htmlCorpusPaths();
        QByteArray rtf;
        // Pages are added until the written RTF passes 5 MB; the writer
        // runs on a growing text, so the size is checked every 40 pages.
        for (qsizetype i = 0; i < pages.size(); ++i) {
            appendPage(text, QString::fromUtf8(pfbench::readFile(pages.at(i))));
            if (i % 40 == 39 || i + 1 == pages.size()) {
                rtf = kit::RTFWriter::write(text);
                if (rtf.size() >= kDocumentBytes)
                    break;
            }
        }
        // Cut back to about 5 MB at a paragraph's end: the RTF grows roughly
        // in proportion to the text, so a few corrections come close.
        const kit::AttributedString full = text;
        double keep = double(full.length());
        for (int round = 0; round < 6 && std::abs(double(rtf.size()) - kDocumentBytes) > kDocumentBytes / 100.0;
             ++round) {
            keep = std::min(keep * double(kDocumentBytes) / double(rtf.size()), double(full.length()));
            const kit::Range head = full.paragraphRange(kit::Range(std::max<qsizetype>(qsizetype(keep), 1) - 1, 0));
            text = kit::MutableAttributedString(full.attributedSubstring(kit::Range(0, head.end())));
            rtf = kit::RTFWriter::write(text);
        }
        d->text = text;
        d->rtf = rtf;
        if (d->dir.isValid()) {
            d->path = d->dir.filePath(QStringLiteral("corpus.rtf"));
            d->small = d->dir.filePath(QStringLiteral("word.rtf"));
            QFile big(d->path);
            if (big.open(QIODevice::WriteOnly))
                big.write(d->rtf);
            QFile small(d->small);
            if (small.open(QIODevice::WriteOnly))
                small.write("{\\rtf1\\ansi word}");
        }
        return d;
    }();
    return *doc;
}

bool checkDocument(benchmark::State &state)
{
    if (document().rtf.size() < kDocumentBytes * 9 / 10) {
        state.SkipWithError("corpus too small for a 5 MB document: run scripts/setup or set PF_HTML_CORPUS");
        return false;
    }
    return true;
}

void BM_ReadRTF(benchmark::State &state)
{
    if (!checkDocument(state))
        return;
    const QByteArray &rtf = document().rtf;
    for (auto _ : state) {
        QString error;
        auto text = kit::RTFReader::read(rtf, &error);
        if (!text) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * rtf.size());
    state.counters["rtf_MB"] = double(rtf.size()) / 1e6;
    state.counters["chars"] = double(document().text.length());
    state.counters["runs"] = double(document().text.runCount());
}
BENCHMARK(BM_ReadRTF)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_WriteRTF(benchmark::State &state)
{
    if (!checkDocument(state))
        return;
    const kit::AttributedString &text = document().text;
    qsizetype written = 0;
    for (auto _ : state) {
        QByteArray rtf = kit::RTFWriter::write(text);
        written = rtf.size();
        benchmark::DoNotOptimize(rtf);
    }
    state.SetBytesProcessed(state.iterations() * written);
}
BENCHMARK(BM_WriteRTF)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Seconds `unrtf --text` takes on a file, its output thrown away; negative
// when it cannot run.
double unrtfSeconds(const QString &unrtf, const QString &path)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(unrtf, {QStringLiteral("--text"), path});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return -1.0;
    return double(timer.nsecsElapsed()) / 1e9;
}

void BM_UnrtfText(benchmark::State &state)
{
    if (!checkDocument(state))
        return;
    const QString unrtf = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
    if (unrtf.isEmpty()) {
        state.SkipWithError("unrtf is not installed (scripts/setup installs it)");
        return;
    }
    double startup = 0;
    for (auto _ : state) {
        const double big = unrtfSeconds(unrtf, document().path);
        const double small = unrtfSeconds(unrtf, document().small);
        if (big < 0 || small < 0) {
            state.SkipWithError("unrtf failed");
            return;
        }
        startup += small;
        state.SetIterationTime(std::max(big - small, 1e-6));
    }
    state.SetBytesProcessed(state.iterations() * document().rtf.size());
    state.counters["startup_ms"] = startup * 1000.0 / double(state.iterations());
}
BENCHMARK(BM_UnrtfText)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    return pfbench::runBenchmarksInApplication(argc, argv);
}

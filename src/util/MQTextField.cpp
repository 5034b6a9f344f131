/*
 * Paints a label's text shortened to the width at hand while QLabel keeps the full text.
 * paintEvent passes its inner width to truncatedString, which runs truncate once and keeps the
 * result for later paints. The kept form is dropped when the width, method or font changes, and a
 * text set by another route is caught by comparing it with the text the form was made from.
 */
#include "util/MQTextField.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace {
const QChar kEllipsis(0x2026);
}

MQTextField::MQTextField(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

MQTextField::MQTextField(const QString &text, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
}

MQTextField::~MQTextField() = default;

void MQTextField::setTruncationMethod(int method)
{
    mTruncationMethod = method;
    flushCache();
    update();
}

int MQTextField::truncationMethod() const
{
    return mTruncationMethod;
}

void MQTextField::flushCache()
{
    mTruncatedString.clear();
    mTruncatedSource.clear();
    mHasTruncatedString = false;
}

double MQTextField::widthOfString(const QString &string) const
{
    return QFontMetricsF(font()).horizontalAdvance(string);
}

void MQTextField::setStringValue(const QString &text)
{
    flushCache();
    setText(text);
}

QString MQTextField::stringValue() const
{
    return text();
}

double MQTextField::availableWidth(int width) const
{
    // Width 100 leaves 96, or 92 when centred; a negative result makes the cutting methods go down
    // to one character.
    double available = width - 4.0;
    if (alignment() & Qt::AlignHCenter)
        available -= 4.0;
    return available;
}

// «Hello World» by method 2, narrowed step by step: «Hello Wor…», «Hello
// Wo…», ... «…». «s://h/dir/sub/f» by method 3: «s://h/…r/sub/f», «s://h/…
// /sub/f», «s://h/…sub/f», then cut from the end.
QString MQTextField::truncate(const QString &text, int method, double available,
                              const std::function<double(const QString &)> &width)
{
    QString s = text;
    auto tooWide = [&]() { return width(s) > available; };
    switch (method) {
    case TruncateStart:
        // Two characters give way to one ellipsis, so each further cut swallows the previous
        // ellipsis: «abcd», «…cd», «…d», «…». The size test ends the loop even when a lone
        // ellipsis is too wide.
        while (s.size() > 1 && tooWide())
            s.replace(0, 2, kEllipsis);
        break;
    case TruncateEnd:
        while (s.size() > 1 && tooWide())
            s.replace(s.size() - 2, 2, kEllipsis);
        break;
    case TruncateAddress: {
        qsizetype colon = s.indexOf(QLatin1Char(':'));
        if (colon < 0)
            colon = s.size();
        const qsizetype from = std::min<qsizetype>(colon + 3, s.size());
        qsizetype slash = s.indexOf(QLatin1Char('/'), from);
        const qsizetype k = slash < 0 ? s.size() : slash + 1;
        while (s.size() > k + 2 && tooWide())
            s.replace(k, 2, kEllipsis);
        while (s.size() > 1 && tooWide())
            s.replace(s.size() - 2, 2, kEllipsis);
        break;
    }
    default:
        break;
    }
    return s;
}

QString MQTextField::truncatedString(int width)
{
    if (width != mLastDrawnWidth) {
        mLastDrawnWidth = width;
        flushCache();
    }
    // A text set through QLabel::setText is noticed here.
    if (mHasTruncatedString && mTruncatedSource != text())
        flushCache();
    if (!mHasTruncatedString) {
        mTruncatedSource = text();
        mTruncatedString = truncate(text(), mTruncationMethod, availableWidth(width),
                                    [this](const QString &s) { return widthOfString(s); });
        mHasTruncatedString = true;
    }
    return mTruncatedString;
}

void MQTextField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    // QLabel's own painting is bypassed because it would draw the full text, so the styled
    // background is drawn here.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QString shown = truncatedString(area.width());
    painter.setFont(font());
    style()->drawItemText(&painter, area, int(alignment()) | Qt::TextSingleLine, palette(), isEnabled(), shown,
                          foregroundRole());
}

void MQTextField::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        flushCache();
    QLabel::changeEvent(event);
}

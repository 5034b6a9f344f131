#include "kit/text/RTFWriter.h"

namespace kit {

QByteArray RTFWriter::write(const AttributedString &text)
{
    return write(text, Range(0, text.length()));
}

QByteArray RTFWriter::write(const AttributedString &text, Range range)
{
    // For now the plain characters only; formatting follows.
    const Range r = intersection(range, Range(0, text.length()));
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\uc1 ";
    const QString s = text.string().mid(r.location, r.length);
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\n' || u == '\r' || u == 0x2029) {
            out += "\\par\n";
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u >= 0x20 && u < 0x80) {
            out += char(u);
        } else {
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
    out += "}";
    return out;
}

} // namespace kit

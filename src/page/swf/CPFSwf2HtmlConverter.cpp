/*
 * Serves the base converter from a borrowed memory buffer and gathers its HTML in one growing byte
 * array.
 */
#include "page/swf/CPFSwf2HtmlConverter.h"

#include <QtDebug>

#include <algorithm>
#include <cstring>

CPFSwf2HtmlConverter::CPFSwf2HtmlConverter() = default;

CPFSwf2HtmlConverter::~CPFSwf2HtmlConverter() = default;

void CPFSwf2HtmlConverter::SetInputBytes(const char *bytes, qint64 length)
{
    mInput = bytes;
    mInputLength = bytes ? std::max<qint64>(0, length) : 0;
    mInputPos = 0;
}

void CPFSwf2HtmlConverter::PutByte(uint8_t byte)
{
    mOutput.append(char(byte));
}

void CPFSwf2HtmlConverter::PutString(const char *string)
{
    if (string)
        mOutput.append(string);
}

qint64 CPFSwf2HtmlConverter::ReadInput(char *destination, qint64 count)
{
    // Running out gives a short count, not an error: with 3 bytes left, a request for 8 copies 3,
    // and the next one returns 0.
    const qint64 n = std::clamp<qint64>(mInputLength - mInputPos, 0, std::max<qint64>(0, count));
    if (n > 0) {
        std::memcpy(destination, mInput + mInputPos, size_t(n));
        mInputPos += n;
    }
    return n;
}

void CPFSwf2HtmlConverter::DisplayError(const char *message)
{
    qWarning("CPFSwf2HtmlConverter::DisplayError %s", message);
}

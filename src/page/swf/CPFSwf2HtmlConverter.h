#pragma once

// Converts SWF bytes held in memory into HTML bytes; errors go to the log.

#include "page/swf/Swf2HtmlConverter.h"

#include <QByteArray>

class CPFSwf2HtmlConverter : public Swf2HtmlConverter
{
public:
    CPFSwf2HtmlConverter();
    ~CPFSwf2HtmlConverter() override;

    // The input is not copied: it must outlive the next conversion.
    void SetInputBytes(const char *bytes, qint64 length);
    // Everything written so far (runs add to it).
    const QByteArray &OutputData() const { return mOutput; }

protected:
    void PutByte(uint8_t byte) override;
    void PutString(const char *string) override;
    qint64 ReadInput(char *destination, qint64 count) override;
    void DisplayError(const char *message) override;

private:
    const char *mInput = nullptr;
    qint64 mInputPos = 0;
    qint64 mInputLength = 0;
    QByteArray mOutput;
};

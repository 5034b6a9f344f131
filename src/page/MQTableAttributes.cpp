/*
 * Shares one single-character string, built on first use.
 */
#include "page/MQTableAttributes.h"

const QString &MQAttachmentString()
{
    static const QString string{QChar(MQAttachmentCharacter)};
    return string;
}

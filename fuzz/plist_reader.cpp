// Feeds arbitrary bytes to the property-list reader (binary, XML and ASCII
// forms) and writes back whatever it accepts, in both forms.

#include "kit/plist/PropertyList.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const QVariant value = kit::PropertyList::read(bytes, &error);
    if (!value.isValid())
        return 0;
    for (const auto format : {kit::PropertyList::Format::Xml, kit::PropertyList::Format::Binary}) {
        const QByteArray written = kit::PropertyList::write(value, format, &error);
        if (!written.isEmpty())
            kit::PropertyList::read(written, &error);
    }
    return 0;
}

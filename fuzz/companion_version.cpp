// Feeds bytes as the text of a companion item file to the reader of its
// version line, and checks what it answers against the line it found.

#include "shell/PFCompanionItems.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const quint32 version = companionItemVersion(text);
    if (version != 0) {
        // A version read is a number written in the text.
        if (!text.contains(QByteArray::number(version)))
            __builtin_trap();
        // What follows the entry's group does not change it.
        if (companionItemVersion(text + "\n[Desktop Action x]\nX-Pageforager-Version=1\n") != version)
            __builtin_trap();
    }
    return 0;
}

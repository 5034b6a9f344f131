#pragma once

// Small helpers shared by the tests.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace pftest {

// The path of a file under tests/fixtures/.
inline QString fixturePath(const QString &relative)
{
    return QStringLiteral(PF_FIXTURES "/") + relative;
}

// The bytes of a file under tests/fixtures/, or an empty array.
inline QByteArray readFixture(const QString &relative)
{
    QFile file(fixturePath(relative));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace pftest

/*
 * Throws one exception type whose kind is told by its name string. The named helpers each fix that
 * name and go through raise, so a handler distinguishes them by name(), not by type.
 */
#include "util/MyException.h"

// m_what is built from m_reason and must stay declared after it; what() points into its bytes.
MyException::MyException(const QString &name, const QString &text)
    : m_name(name)
    // One pass of arg() with both values: a "%1" inside the name or the text
    // stays as it is.
    , m_reason(QStringLiteral("Dovik's Exception:%1: %2").arg(name, text))
    , m_what(m_reason.toUtf8())
{
}

void MyException::raise(const QString &name, const QString &text)
{
    throw MyException(name, text);
}

void MyException::initFailed(const QString &text)
{
    raise(QStringLiteral("didNotinitialise"), text);
}

void MyException::outOfRange(const QString &text)
{
    raise(QStringLiteral("outOfRange"), text);
}

void MyException::objectNotFound(const QString &text)
{
    raise(QStringLiteral("objectNotFound"), text);
}

void MyException::displayIssues(const QString &text)
{
    raise(QStringLiteral("displayIssues"), text);
}

void MyException::needToDo()
{
    raise(QStringLiteral("needToDo"), QStringLiteral("need to implament the code here"));
}

void MyException::miscellanous(const QString &text)
{
    raise(QStringLiteral("miscellanous"), text);
}

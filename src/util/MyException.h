#pragma once

// Named exceptions raised by a few helpers and caught at their boundary.

#include <QByteArray>
#include <QString>

#include <exception>

class MyException : public std::exception
{
public:
    MyException(const QString &name, const QString &text);

    const QString &name() const { return m_name; }
    // «Dovik's Exception:<name>: <text>», the text taken as it is.
    const QString &reason() const { return m_reason; }
    const char *what() const noexcept override { return m_what.constData(); }

    [[noreturn]] static void raise(const QString &name, const QString &text);

    [[noreturn]] static void initFailed(const QString &text);     // "didNotinitialise"
    [[noreturn]] static void outOfRange(const QString &text);     // "outOfRange"
    [[noreturn]] static void objectNotFound(const QString &text); // "objectNotFound"
    [[noreturn]] static void displayIssues(const QString &text);  // "displayIssues"
    [[noreturn]] static void needToDo();                          // "needToDo"
    [[noreturn]] static void miscellanous(const QString &text);   // "miscellanous"

private:
    QString m_name;
    QString m_reason;
    QByteArray m_what;
};

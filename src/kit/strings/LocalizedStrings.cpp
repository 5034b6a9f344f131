/*
 * Looks texts up by key in one hash that is filled on the first lookup and never changed
 * afterwards. Filling walks the resource folder, decodes each file as UTF-8 and passes it to a
 * one-pass reader, which adds its pairs to that same hash. A file that cannot be opened or parsed
 * costs a warning and the walk goes on. Since lookups only read the finished hash, they take no
 * lock.
 */
#include "kit/strings/LocalizedStrings.h"

#include "kit/core/Resources.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QtDebug>

namespace kit {

namespace {

class StringsReader
{
public:
    explicit StringsReader(const QString &text) : m_text(text) {}

    // Succeeds only if the text ends where a key could begin; an end anywhere else fails at the
    // next expected token. A pair goes in after its semicolon, so "a" = "1"; "b" = "2" adds a
    // alone and then fails.
    bool read(QHash<QString, QString> *table, QString *error)
    {
        for (;;) {
            skipSpaceAndComments();
            if (atEnd())
                return true;
            QString key, value;
            if (!readQuoted(&key))
                return fail(error, QStringLiteral("expected a quoted key"));
            skipSpaceAndComments();
            if (!consume(u'='))
                return fail(error, QStringLiteral("expected '='"));
            skipSpaceAndComments();
            if (!readQuoted(&value))
                return fail(error, QStringLiteral("expected a quoted text"));
            skipSpaceAndComments();
            if (!consume(u';'))
                return fail(error, QStringLiteral("expected ';'"));
            // A key met again replaces its earlier text, also when that came from another file.
            table->insert(key, value);
        }
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    // Past the end this gives a null character, which matches none of the marks looked for, so
    // looking ahead needs no check.
    QChar peek(qsizetype ahead = 0) const
    {
        return m_pos + ahead < m_text.size() ? m_text.at(m_pos + ahead) : QChar();
    }

    bool consume(char16_t c)
    {
        if (!atEnd() && m_text.at(m_pos) == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    void skipSpaceAndComments()
    {
        while (!atEnd()) {
            const QChar c = peek();
            if (c.isSpace()) {
                if (c == u'\n')
                    ++m_line;
                ++m_pos;
            } else if (c == u'/' && peek(1) == u'/') {
                // Stops on the line feed, not after it, so that the branch for spaces counts the
                // line.
                while (!atEnd() && peek() != u'\n')
                    ++m_pos;
            } else if (c == u'/' && peek(1) == u'*') {
                m_pos += 2;
                while (!atEnd() && !(peek() == u'*' && peek(1) == u'/')) {
                    if (peek() == u'\n')
                        ++m_line;
                    ++m_pos;
                }
                // An unclosed comment has no closing mark to step over; the minimum keeps m_pos
                // from passing the end.
                m_pos = qMin(m_pos + 2, m_text.size());
            } else {
                return;
            }
        }
    }

    // Appends to *out, so the caller passes an empty string. Without an opening quote nothing is
    // consumed; if the closing one is missing, the rest of the text is.
    bool readQuoted(QString *out)
    {
        if (!consume(u'"'))
            return false;
        while (!atEnd()) {
            const QChar c = m_text.at(m_pos++);
            if (c == u'"')
                return true;
            if (c == u'\n')
                ++m_line;
            if (c == u'\\' && !atEnd()) {
                const QChar e = m_text.at(m_pos++);
                switch (e.unicode()) {
                case 'n': out->append(u'\n'); break;
                case 't': out->append(u'\t'); break;
                case 'r': out->append(u'\r'); break;
                default: out->append(e); break;
                }
                continue;
            }
            out->append(c);
        }
        return false;
    }

    bool fail(QString *error, const QString &what) const
    {
        if (error)
            *error = QStringLiteral("line %1: %2").arg(m_line).arg(what);
        return false;
    }

    const QString &m_text;
    qsizetype m_pos = 0;
    int m_line = 1;
};

const QHash<QString, QString> &table()
{
    static const QHash<QString, QString> strings = [] {
        QHash<QString, QString> result;
        ensureResources();
        QDirIterator it(QStringLiteral(":/strings"), {QStringLiteral("*.strings")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                qWarning("localized strings: cannot open %s", qPrintable(path));
                continue;
            }
            QString error;
            if (!parseStringsTable(QString::fromUtf8(file.readAll()), &result, &error))
                qWarning("localized strings: %s: %s", qPrintable(path), qPrintable(error));
        }
        return result;
    }();
    return strings;
}

} // namespace

bool parseStringsTable(const QString &text, QHash<QString, QString> *table, QString *error)
{
    return StringsReader(text).read(table, error);
}

QString localizedString(const QString &key)
{
    const auto &strings = table();
    const auto it = strings.constFind(key);
    return it == strings.constEnd() ? key : it.value();
}

} // namespace kit

#pragma once

// The real pages and style sheets the benchmarks measure on, all from Debian
// packages that scripts/setup installs: the Python HTML documentation (many
// pages written by others) and the Bootstrap 4 sheet with its example pages
// (one large styled page).

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace pfbench {

inline constexpr char kBootstrapSheetPath[] = "/usr/share/javascript/bootstrap4/css/bootstrap.css";
inline constexpr char kBootstrapExamplesPath[] = "/usr/share/doc/libjs-bootstrap4/examples";

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The folder of the documentation corpus; PF_HTML_CORPUS changes it.
inline QString htmlCorpusRoot()
{
    const QString root = qEnvironmentVariable("PF_HTML_CORPUS");
    return root.isEmpty() ? QStringLiteral("/usr/share/doc/python3.11/html") : root;
}

// The HTML pages of the documentation corpus, sorted by path.
inline QStringList htmlCorpusPaths()
{
    QDirIterator it(htmlCorpusRoot(), {QStringLiteral("*.html"), QStringLiteral("*.htm")}, QDir::Files,
                    QDirIterator::Subdirectories);
    QStringList paths;
    while (it.hasNext())
        paths << it.next();
    paths.sort();
    return paths;
}

// The Bootstrap example pages, four times over, as the BODY of one page.
// Each example file is the content of a BODY after a "---" block of page
// settings.
inline const QByteArray &bootstrapExamplesPage()
{
    static const QByteArray page = [] {
        QByteArray all;
        const QDir examples(QString::fromLatin1(kBootstrapExamplesPath));
        for (const QString &name : examples.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const QByteArray html = readFile(examples.filePath(name + QStringLiteral("/index.html")));
            qsizetype start = 0;
            if (html.startsWith("---")) {
                const qsizetype close = html.indexOf("\n---", 3);
                start = close < 0 ? html.size() : close + 4;
            }
            all += html.mid(start);
        }
        QByteArray page = "<html><head><title>examples</title></head><body>";
        for (int i = 0; i < 4; ++i)
            page += all;
        page += "</body></html>";
        return page;
    }();
    return page;
}

// library/stdtypes.html of the installed Python documentation (one long
// page of tables and code); PF_STDTYPES names another. Empty when missing.
inline QString stdtypesPath()
{
    const QString given = qEnvironmentVariable("PF_STDTYPES");
    if (!given.isEmpty())
        return given;
    for (const QString &candidate : QDir(QStringLiteral("/usr/share/doc")).entryList({QStringLiteral("python3*")}, QDir::Dirs)) {
        const QString path = QStringLiteral("/usr/share/doc/%1/html/library/stdtypes.html").arg(candidate);
        if (QFileInfo(path).isFile())
            return QFileInfo(path).canonicalFilePath();
    }
    return {};
}

} // namespace pfbench

/*
 * Checks what the desktop integration leaves on disk: the shared and private lists of recent
 * files, thumbnails and extended attributes. Tests that write set up a temporary home first,
 * because the integration finds its folders through environment variables, and they end by
 * restoring them. Much of the output is read back by python3 scripts, so that its format is
 * confirmed by a second reader; tests that need python3 skip themselves when it is not installed.
 * The last test goes through a real document save and expects all of these results from that one
 * call.
 */
#include "document/PFDesktopIntegration.h"

#include "document/PFDocument.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/RealPagesSupport.h"

#include "kit/plist/PropertyList.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Points XDG_DATA_HOME and XDG_CACHE_HOME into a fresh folder for the life
// of the object.
class ScopedDesktopHome
{
public:
    // Remembers the two variables and then overwrites them. They belong to the whole process, and
    // child processes inherit them, so the python scripts run with the same folders. Objects of
    // this class may be nested but must end in reverse order, or an outdated value would be
    // restored.
    ScopedDesktopHome()
    {
        mOldData = qgetenv("XDG_DATA_HOME");
        mOldCache = qgetenv("XDG_CACHE_HOME");
        // Whether a variable was set is kept apart from its value, because qgetenv returns empty
        // bytes both for an unset variable and for one set to nothing.
        mHadData = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        mHadCache = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(mDir.filePath(QStringLiteral("data"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(mDir.filePath(QStringLiteral("cache"))));
    }
    // The variables are restored here, before the members are destroyed, so they never name the
    // temporary folder after its removal. A variable that was not set before is removed again
    // rather than left empty.
    ~ScopedDesktopHome()
    {
        if (mHadData)
            qputenv("XDG_DATA_HOME", mOldData);
        else
            qunsetenv("XDG_DATA_HOME");
        if (mHadCache)
            qputenv("XDG_CACHE_HOME", mOldCache);
        else
            qunsetenv("XDG_CACHE_HOME");
    }
    // Only builds a path below the temporary folder and creates nothing, so tests also use it for
    // files that must not exist, such as none.forage.
    QString path(const QString &name) const { return mDir.filePath(name); }
    // Makes a file (and its folder) with some bytes; answers its path.
    QString file(const QString &name, const QByteArray &bytes = "bplist00") const
    {
        // The default bytes are only the opening signature of a binary property list. That is
        // enough for the tests that need a document to exist without opening it.
        const QString p = path(name);
        QDir().mkpath(QFileInfo(p).path());
        // The file closes when this goes out of scope at the return, so the caller gets the path
        // of a file that is fully written.
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return p;
    }

private:
    QTemporaryDir mDir;
    QByteArray mOldData, mOldCache;
    bool mHadData = false, mHadCache = false;
};

// Runs a python3 script with arguments; answers its output, or skips the
// test when there is no python3.
struct PythonResult
{
    // Stays -1 when python3 is missing or the script does not finish within 60000 ms, so a check
    // for 0 covers these cases as well as a failed assertion in the script.
    int exitCode = -1;
    QString output;
};

// The skip itself has to stand in the test body, because GTEST_SKIP returns from the function that
// contains it. Tests therefore ask havePython() first and call this afterwards.
PythonResult runPython(const QString &script, const QStringList &arguments)
{
    PythonResult result;
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        return result;
    QProcess process;
    // What follows the script text reaches it as sys.argv[1] and onwards. No shell is involved, so
    // paths with spaces need no quoting.
    process.start(python, QStringList{QStringLiteral("-c"), script} + arguments);
    if (!process.waitForFinished(60000))
        return result;
    result.exitCode = process.exitCode();
    // Standard error is added after the normal output, so the message of a failed assertion shows
    // up in the test report.
    result.output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError()).trimmed();
    return result;
}

bool havePython()
{
    return !QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty();
}

// The paths in RecentDocuments.plist as python's plistlib reads them (one a
// line), each record checked for its exact shape.
const char *const kReadRecentDocuments = R"(
import plistlib, sys, urllib.parse
with open(sys.argv[1], 'rb') as f:
    assert f.read(8) == b'bplist00', 'not a binary property list'
    f.seek(0)
    records = plistlib.load(f)
assert isinstance(records, list)
for r in records:
    assert list(r.keys()) == ['_NSLocator'], r
    assert list(r['_NSLocator'].keys()) == ['_NSAlias'], r
    alias = r['_NSLocator']['_NSAlias']
    assert isinstance(alias, bytes), r
    url = urllib.parse.urlparse(alias.decode())
    assert url.scheme == 'file', alias
    print(urllib.parse.unquote(url.path))
)";

// Reads the private list through python's property list reader. A failed script is reported here,
// but the calling test goes on with whatever was printed.
QStringList privateRecentPaths()
{
    const PythonResult r = runPython(QString::fromLatin1(kReadRecentDocuments),
                                     {PFDesktopIntegration::privateRecentDocumentsPath()});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    // Splitting an empty string would give a list with one empty path, so no output has to be
    // turned into an empty list by hand.
    return r.output.isEmpty() ? QStringList() : r.output.split(QLatin1Char('\n'));
}

} // namespace

// The private list follows the shared list's order: a document already
// there keeps its place, a new one goes first; opened files that are not
// documents and files that are gone are not copied.
TEST(PFDesktopIntegration, privateRecentDocumentsFollowTheSharedList)
{
    if (!havePython())
        GTEST_SKIP() << "python3 is not installed";
    ScopedDesktopHome home;
    // The lists hold resolved paths, and the temporary folder may itself lie behind a link.
    // canonicalFilePath returns an empty string for a missing file, so each file has to be made
    // first.
    const QString a = QFileInfo(home.file(QStringLiteral("docs/a.forage"))).canonicalFilePath();
    const QString b = QFileInfo(home.file(QStringLiteral("docs/b b.forage"))).canonicalFilePath();
    const QString c = QFileInfo(home.file(QStringLiteral("docs/c.forage"))).canonicalFilePath();
    const QString html = QFileInfo(home.file(QStringLiteral("docs/page.html"), "<p>x")).canonicalFilePath();
    const QString gone = home.file(QStringLiteral("docs/gone.forage"));

    struct Step
    {
        const char *what;
        QString path;
        bool native;
        QStringList expected;
    };
    // Each step is what a save or an open of a document does: the private
    // list from the shared one as it stands, then the file noted in the
    // shared list. Opened HTML files are noted only.
    const QList<Step> steps{
        {"first save", a, true, {a}},
        {"a second document goes first", b, true, {b, a}},
        {"an HTML file opened is noted only", html, false, {b, a}},
        {"saving a again keeps its place", a, true, {b, a}},
        {"which the shared list has now moved up", c, true, {c, a, b}},
        {"a document that went away is dropped", gone, true, {gone, c, a, b}},
    };
    // The order of the two calls decides the result. In the fourth step the shared list still has
    // b before a when the private list is built, so the answer is b, a; noting a first would give
    // a, b. That note shows in the fifth step, where c goes in front and the rest now reads a, b.
    for (const Step &step : steps) {
        if (step.native) {
            EXPECT_TRUE(PFDesktopIntegration::updatePrivateRecentDocumentsFile(step.path)) << step.what;
        }
        EXPECT_TRUE(PFDesktopIntegration::noteRecentDocument(step.path)) << step.what;
        if (step.native) {
            EXPECT_EQ(privateRecentPaths(), step.expected) << step.what;
        }
    }
    // The shared list still names the deleted file: from the newest on it holds gone, c, a,
    // page.html and b. The update for b leaves out the missing file and the HTML page, and b keeps
    // its place at the end.
    QFile::remove(gone);
    EXPECT_TRUE(PFDesktopIntegration::updatePrivateRecentDocumentsFile(b));
    EXPECT_EQ(privateRecentPaths(), (QStringList{c, a, b}));
    // The shared list is readable by another XML reader and names us.
    const PythonResult xbel = runPython(QStringLiteral(R"(
import sys, xml.etree.ElementTree as ET
ns = {'bookmark': 'http://www.freedesktop.org/standards/desktop-bookmarks'}
root = ET.parse(sys.argv[1]).getroot()
assert root.tag == 'xbel', root.tag
for b in root.findall('bookmark'):
    apps = [a.get('name') for a in b.findall('.//bookmark:application', ns)]
    mime = b.find('.//{http://www.freedesktop.org/standards/shared-mime-info}mime-type').get('type')
    print(b.get('href').rsplit('/', 1)[1], mime, ','.join(apps))
)"),
                                        {PFDesktopIntegration::recentlyUsedPath()});
    EXPECT_EQ(xbel.exitCode, 0) << xbel.output.toStdString();
    // The script prints the last part of the address as it is stored, still escaped, so the file
    // "b b.forage" appears as "b%20b.forage". The type and the application's name follow it.
    EXPECT_TRUE(xbel.output.contains(QLatin1String("b%20b.forage application/x-pageforager Pageforager")))
        << xbel.output.toStdString();
    EXPECT_TRUE(xbel.output.contains(QLatin1String("page.html text/html Pageforager"))) << xbel.output.toStdString();
    // The lists are private.
    EXPECT_EQ(QFileInfo(PFDesktopIntegration::recentlyUsedPath()).permissions() & 0x0077, 0);
}

// A document reached through a link is the same document.
TEST(PFDesktopIntegration, privateRecentDocumentsCompareResolvedPaths)
{
    if (!havePython())
        GTEST_SKIP() << "python3 is not installed";
    ScopedDesktopHome home;
    const QString real = QFileInfo(home.file(QStringLiteral("real/d.forage"))).canonicalFilePath();
    // The folder is linked and not the file, so real/d.forage and link/d.forage are two paths to
    // one document.
    ASSERT_TRUE(QFile::link(QFileInfo(real).path(), home.path(QStringLiteral("link"))));
    const QString viaLink = home.path(QStringLiteral("link/d.forage"));
    ASSERT_TRUE(PFDesktopIntegration::noteRecentDocument(real));
    // The shared list knows the document by its resolved path and the update names it through the
    // link. Comparing the plain strings would give two records; the one expected here holds the
    // resolved path.
    ASSERT_TRUE(PFDesktopIntegration::updatePrivateRecentDocumentsFile(viaLink));
    EXPECT_EQ(privateRecentPaths(), QStringList{real});
}

// A shared list that does not parse is left alone, byte for byte, and
// nothing is listed from it.
TEST(PFDesktopIntegration, unreadableSharedListIsNotReplaced)
{
    ScopedDesktopHome home;
    const QString doc = home.file(QStringLiteral("e.forage"));
    // The text starts as a proper list and breaks off inside a tag, so the parser fails only after
    // it has accepted the beginning.
    const QByteArray broken = "<?xml version=\"1.0\"?><xbel version=\"1.0\"><bookmark href=";
    // In a fresh home the data folder does not exist yet, and QFile does not create folders.
    QDir().mkpath(PFDesktopIntegration::dataHome());
    {
        QFile f(PFDesktopIntegration::recentlyUsedPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(broken);
    }
    EXPECT_FALSE(PFDesktopIntegration::noteRecentDocument(doc));
    QFile f(PFDesktopIntegration::recentlyUsedPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), broken);
    EXPECT_TRUE(PFDesktopIntegration::recentDocumentPaths().isEmpty());
}

// What the reader takes from shared lists written by others.
TEST(PFDesktopIntegration, readsTheApplicationsFilesFromSharedLists)
{
    // Builds one bookmark. Its own three dates are the same in every row, so only the stamps of
    // the application elements can decide the order.
    const auto bookmark = [](const char *href, const char *apps) {
        return QByteArray("<bookmark href=\"") + href
               + "\" added=\"2026-01-01T00:00:00Z\" modified=\"2026-01-01T00:00:00Z\" "
                 "visited=\"2026-01-01T00:00:00Z\"><info><metadata owner=\"http://freedesktop.org\">"
                 "<mime:mime-type type=\"application/x-pageforager\"/><bookmark:applications>"
               + apps + "</bookmark:applications></metadata></info></bookmark>";
    };
    // Builds the element for one application, with the stamp that the reader is expected to sort
    // by.
    const auto app = [](const char *name, const char *stamp) {
        return QByteArray("<bookmark:application name=\"") + name + "\" exec=\"x %u\" modified=\"" + stamp
               + "\" count=\"1\"/>";
    };
    // Wraps the bookmarks in a root element that declares the two prefixes used by the helpers
    // above. Without the declarations the rows would not be well-formed for a parser that knows
    // namespaces.
    const auto xbel = [](const QByteArray &body) {
        return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><xbel version=\"1.0\" "
                          "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\" "
                          "xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">")
               + body + "</xbel>";
    };
    struct Row
    {
        const char *what;
        QByteArray data;
        QStringList expected;
        bool parses;
    };
    // The row with two applications shows whose stamp counts: both.forage has another program's
    // stamp from June but ours from January, so it comes after ours.forage from February, and
    // theirs.txt is not listed at all. An address with a host name is not local, even with the
    // file scheme. A list without bookmarks parses, while no bytes at all count as an error.
    const QList<Row> rows{
        {"empty list", xbel(""), {}, true},
        {"ours, newest first",
         xbel(bookmark("file:///d/old.forage", app("Pageforager", "2026-01-01T00:00:00Z"))
              + bookmark("file:///d/new%20one.forage", app("Pageforager", "2026-03-01T00:00:00Z"))
              + bookmark("file:///d/mid.forage", app("Pageforager", "2026-02-01T00:00:00Z"))),
         {"/d/new one.forage", "/d/mid.forage", "/d/old.forage"},
         true},
        {"equal stamps: later in the file first",
         xbel(bookmark("file:///d/1.forage", app("Pageforager", "2026-01-01T00:00:00Z"))
              + bookmark("file:///d/2.forage", app("Pageforager", "2026-01-01T00:00:00Z"))),
         {"/d/2.forage", "/d/1.forage"},
         true},
        {"other applications' files and our stamp, not theirs",
         xbel(bookmark("file:///d/theirs.txt", app("gedit", "2026-05-01T00:00:00Z"))
              + bookmark("file:///d/both.forage",
                         app("gedit", "2026-06-01T00:00:00Z") + app("Pageforager", "2026-01-01T00:00:00Z"))
              + bookmark("file:///d/ours.forage", app("Pageforager", "2026-02-01T00:00:00Z"))),
         {"/d/ours.forage", "/d/both.forage"},
         true},
        {"addresses that are not local files",
         xbel(bookmark("https://example.com/x.forage", app("Pageforager", "2026-01-01T00:00:00Z"))
              + bookmark("file://host/x.forage", app("Pageforager", "2026-01-01T00:00:00Z"))),
         {},
         true},
        {"cut short", xbel(bookmark("file:///d/a.forage", app("Pageforager", "2026-01-01T00:00:00Z"))).left(200),
         {}, false},
        {"not XML", "bplist00\x01\x02", {}, false},
        {"no bytes", "", {}, false},
    };
    for (const Row &row : rows) {
        QString error;
        // The error text is the only sign of a failed parse, since an empty answer is also right
        // for an empty list.
        EXPECT_EQ(PFDesktopIntegration::recentDocumentPathsFromXBEL(row.data, &error), row.expected) << row.what;
        EXPECT_EQ(error.isEmpty(), row.parses) << row.what << " " << error.toStdString();
    }
}

// Thumbnails as the freedesktop rules have them, read back by another PNG
// reader.
TEST(PFDesktopIntegration, thumbnailsAreWrittenWhereTheDesktopLooks)
{
    if (!havePython())
        GTEST_SKIP() << "python3 is not installed";
    ScopedDesktopHome home;
    // The folder name has a space on purpose. A thumbnail is named after the MD5 sum of the
    // document's address, so an address escaped differently from python's would lead to another
    // file name.
    const QString doc = home.file(QStringLiteral("my docs/t.forage"));
    // Upright and two to three, so the height decides the scale: the sizes 128 and 256 must give
    // 85 by 128 and 170 by 256, rounded down as in the script's size * 2 // 3.
    QImage preview(400, 600, QImage::Format_ARGB32);
    preview.fill(Qt::white);
    // The painter is a temporary and ends with this statement, so no painter is active on the
    // image when it is passed on.
    QPainter(&preview).fillRect(0, 0, 400, 100, Qt::blue);
    ASSERT_TRUE(PFDesktopIntegration::writeThumbnails(doc, preview));

    // Works out the expected file name by itself, then checks that only the owner has access and
    // that no other file is left in the folder. It walks the PNG chunk by chunk; each takes 12
    // bytes besides its body, for length, type and checksum. Text may be stored in three kinds of
    // chunk, plain or compressed, and all three are read, so the check does not depend on which
    // one the writer picks.
    const char *script = R"(
import hashlib, os, pathlib, stat, struct, sys, zlib
doc, cache = sys.argv[1], sys.argv[2]
uri = pathlib.Path(doc).as_uri()
for folder, size in (('normal', 128), ('large', 256)):
    name = os.path.join(cache, 'thumbnails', folder, hashlib.md5(uri.encode()).hexdigest() + '.png')
    mode = stat.S_IMODE(os.stat(name).st_mode)
    assert mode == 0o600, oct(mode)
    assert stat.S_IMODE(os.stat(os.path.dirname(name)).st_mode) == 0o700
    assert os.listdir(os.path.dirname(name)) == [os.path.basename(name)], 'left-overs'
    data = open(name, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n'
    pos, text = 8, {}
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            w, h = struct.unpack('>II', body[:8])
        elif kind == b'tEXt':
            k, v = body.split(b'\0', 1)
            text[k.decode()] = v.decode('latin-1')
        elif kind == b'zTXt':
            k, v = body.split(b'\0', 1)
            text[k.decode()] = zlib.decompress(v[1:]).decode('latin-1')
        elif kind == b'iTXt':
            k, rest = body.split(b'\0', 1)
            flag = rest[0]
            rest = rest[2:]
            lang, rest = rest.split(b'\0', 1)
            tk, v = rest.split(b'\0', 1)
            text[k.decode()] = (zlib.decompress(v) if flag else v).decode()
        pos += 12 + length
    assert max(w, h) == size and (w, h) == (size * 2 // 3, size), (w, h)
    assert text.get('Thumb::URI') == uri, text
    assert text.get('Thumb::MTime') == str(int(os.stat(doc).st_mtime)), text
print('OK')
)";
    const PythonResult r = runPython(QString::fromLatin1(script), {doc, PFDesktopIntegration::cacheHome()});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    // The script prints OK as its last step, so this shows that both sizes were checked to the
    // end.
    EXPECT_EQ(r.output, QStringLiteral("OK"));

    EXPECT_FALSE(PFDesktopIntegration::writeThumbnails(doc, QImage())) << "no preview, no thumbnail";
    // A document that does not exist is refused too; it has no modification time for a thumbnail
    // to record.
    EXPECT_FALSE(PFDesktopIntegration::writeThumbnails(home.path(QStringLiteral("none.forage")), preview));
}

// Metadata in extended attributes, read back by python; a dictionary too
// big for the file system keeps everything but the text.
TEST(PFDesktopIntegration, metadataGoesIntoExtendedAttributes)
{
    if (!havePython())
        GTEST_SKIP() << "python3 is not installed";
    ScopedDesktopHome home;
    const QString doc = home.file(QStringLiteral("m.forage"));
    // Support depends on the file system that holds the file, so the question is put for this very
    // document.
    if (!PFDesktopIntegration::supportsUserAttributes(doc))
        GTEST_SKIP() << "the file system keeps no user attributes here";

    // Prints the keys sorted, so the result does not depend on the order in which they were
    // stored, and the length of the text in place of the text itself. A text that was left out
    // counts as 0.
    const char *script = R"(
import os, plistlib, sys
doc = sys.argv[1]
meta = os.getxattr(doc, 'user.pageforager.metadata')
assert meta[:8] == b'bplist00'
d = plistlib.loads(meta)
print(sorted(d.keys()))
print(d.get('kMDItemKeywords'), d.get('com_marlquist_pageforager_numberunseen'), len(d.get('kMDItemTextContent', '')))
print(os.getxattr(doc, 'user.xdg.tags').decode())
print(os.getxattr(doc, 'user.mime_type').decode())
)";
    struct Row
    {
        const char *what;
        qsizetype textLength;
        QString expected;
    };
    // Linux limits the value of one attribute to 64 KiB, which 3000000 characters far exceed. The
    // second row therefore expects the text key to be gone and the other three keys, the tags and
    // the type to be there, with the write still reported as a success.
    const QList<Row> rows{
        {"small", 20,
         "['com_marlquist_pageforager_numberunseen', 'kMDItemKeywords', 'kMDItemTextContent', "
         "'kMDItemWhereFroms']\n['forage', 'pages'] 3 20\nforage,pages\napplication/x-pageforager"},
        {"text too big for the attributes", 3000000,
         "['com_marlquist_pageforager_numberunseen', 'kMDItemKeywords', 'kMDItemWhereFroms']\n"
         "['forage', 'pages'] 3 0\nforage,pages\napplication/x-pageforager"},
    };
    // Both rows write to the same file, so the second must also replace what the first one left: a
    // text of 20 characters still found there would show in the output.
    for (const Row &row : rows) {
        const QVariantMap metadata{
            {"kMDItemKeywords", QVariantList{"forage", "pages"}},
            {"kMDItemWhereFroms", QVariantList{"example.com"}},
            {"kMDItemTextContent", QString(row.textLength, QLatin1Char('w'))},
            {"com_marlquist_pageforager_numberunseen", 3},
        };
        EXPECT_TRUE(PFDesktopIntegration::writeMetadata(doc, metadata, PFDesktopIntegration::documentMimeType()))
            << row.what;
        const PythonResult r = runPython(QString::fromLatin1(script), {doc});
        EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
        EXPECT_EQ(r.output, row.expected) << row.what;
        // The same attribute is read once more through the integration's own reader, which has to
        // agree with what python found.
        QVariantMap back = PFDesktopIntegration::readMetadata(doc);
        EXPECT_EQ(back.value("kMDItemWhereFroms").toList(), QVariantList{"example.com"}) << row.what;
    }
    EXPECT_FALSE(PFDesktopIntegration::writeMetadata(home.path(QStringLiteral("none.forage")), {}, QString()));
}

// A save leaves the document's metadata, thumbnails and recent-list records;
// an empty document leaves no thumbnail.
TEST(PFDesktopIntegration, savedDocumentReachesTheDesktop)
{
    if (!havePython())
        GTEST_SKIP() << "python3 is not installed";
    ScopedDesktopHome home;
    PFDocument document;
    // Connected before the save below, which is the one call that has to produce all the records
    // checked afterwards.
    document.connectDesktopIntegration();
    const QByteArray html = "<html><body><h1>Herbarium</h1><p>Pressed ferns keep their colour.</p>"
                            "<p><a href='http://plants.example.org/ferns'>ferns</a></p></body></html>";
    // The page is rendered on its own and its table goes straight into the layout. No address is
    // added to the document, which is why the metadata must show no unseen pages and no hosts.
    const auto table = pftest::renderPage(pftest::capturedPage(html, QStringLiteral("http://plants.example.org/")));
    ASSERT_TRUE(table);
    document.theLayout()->insertTable(*table, PFLayout::NotFound_k);
    document.theLayout()->relayOutRootTablesNeedingDisplay();
    // A thumbnail needs a page to be drawn from, so the test stops here if the layout gave none.
    ASSERT_GT(document.theLayout()->numberOfPages(), 0);

    const QString path = home.path(QStringLiteral("Herbarium.forage"));
    QString error;
    ASSERT_TRUE(document.writeToFile(path, PFDocument::nativeType(), &error)) << error.toStdString();
    // Taken after the save, because the path can be resolved only once the file exists.
    const QString real = QFileInfo(path).canonicalFilePath();
    EXPECT_EQ(PFDesktopIntegration::recentDocumentPaths(), QStringList{real});
    EXPECT_EQ(privateRecentPaths(), QStringList{real});
    for (int size : {128, 256}) {
        // An image made from a path is null when the file is missing or cannot be decoded, so the
        // check below covers both.
        const QImage thumbnail(PFDesktopIntegration::thumbnailPath(path, size));
        EXPECT_FALSE(thumbnail.isNull()) << size;
        // The longer side has to match the size exactly, whichever way round the page is.
        EXPECT_EQ(std::max(thumbnail.width(), thumbnail.height()), size);
        EXPECT_EQ(thumbnail.text(QStringLiteral("Thumb::URI")), PFDesktopIntegration::thumbnailURI(path));
    }
    // A condition and not a skip, so that on a file system without user attributes the rest of the
    // test still runs.
    if (PFDesktopIntegration::supportsUserAttributes(path)) {
        const QVariantMap metadata = PFDesktopIntegration::readMetadata(path);
        EXPECT_EQ(metadata.value(QStringLiteral("com_marlquist_pageforager_numberunseen")).toInt(), 0);
        EXPECT_TRUE(metadata.contains(QStringLiteral("kMDItemTextContent")));
        EXPECT_FALSE(metadata.contains(QStringLiteral("kMDItemWhereFroms"))) << "no web addresses: no hosts";
        EXPECT_EQ(PFDesktopIntegration::readAttribute(path, QStringLiteral("user.mime_type")),
                  QByteArray("application/x-pageforager"));
    }

    PFDocument empty;
    empty.connectDesktopIntegration();
    const QString emptyPath = home.path(QStringLiteral("Empty.forage"));
    ASSERT_TRUE(empty.writeToFile(emptyPath, PFDocument::nativeType(), &error)) << error.toStdString();
    // Nothing was laid out in this document, so there is no page to draw and no thumbnail file may
    // appear, although the save itself succeeds.
    EXPECT_FALSE(QFileInfo::exists(PFDesktopIntegration::thumbnailPath(emptyPath, 128)));
    // The empty document is still listed, and as the newest it goes first. value(0) gives an empty
    // string for an empty list, so a missing record fails this comparison without stopping the
    // program.
    EXPECT_EQ(privateRecentPaths().value(0), QFileInfo(emptyPath).canonicalFilePath());
}

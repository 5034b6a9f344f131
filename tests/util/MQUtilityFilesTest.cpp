/*
 * Checks the helpers for URLs, form bodies, file types, links, aliases and standard folders, then
 * how URLs are opened outside the application and which programs the desktop names as defaults.
 * Most tests walk a table of inputs and expected results, with real files in a temporary folder
 * where the disk matters. The desktop is replaced through PATH and an environment variable, and
 * the shared MQInternetConfig instance has to be disposed after each such change so that the next
 * use sees it. URL handlers, environment variables and the test mode of QStandardPaths apply to
 * the whole process, so the tests that set them also undo them.
 */
#include "util/MQInternetConfig.h"
#include "util/MQUtility.h"
#include "util/MarlquistFindFolderExtensions.h"
#include "util/MarlquistURLExtensions.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QIcon>
#include <QNetworkRequest>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Keeps null and empty apart: a null pointer gives a null string, "" an empty one that is not
// null.
QString q(const char *utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

// Puts the stand-in desktop tools first on PATH for the life of the object.
class FakeDesktop
{
public:
    // Takes the settings as key=value pairs separated by semicolons, such as
    // "x-scheme-handler/http=firefox.desktop". The old PATH is saved in the initializer, before
    // the body changes it.
    explicit FakeDesktop(const QByteArray &defaults)
        : m_oldPath(qgetenv("PATH"))
    {
        qputenv("PATH", QFile::encodeName(pftest::fixturePath(QStringLiteral("util/bin"))) + ':' + m_oldPath);
        qputenv("PF_FAKE_XDG_DEFAULTS", defaults);
        DisposeSharedICInstance();
    }
    ~FakeDesktop()
    {
        qputenv("PATH", m_oldPath);
        qunsetenv("PF_FAKE_XDG_DEFAULTS");
        DisposeSharedICInstance();
    }

private:
    QByteArray m_oldPath;
};

// Records the URLs that QDesktopServices hands to the handlers of a scheme.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this by its name, "open", which is why it is a slot of a Q_OBJECT
    // class.
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace

TEST(MQUtilityFiles, PercentEscaping)
{
    // With allowReserved, delimiters such as & = ? / and # stay as they are; without it they are
    // escaped too, as a single value inside a query needs.
    struct Row { const char *text; bool allowReserved; const char *expected; };
    const Row rows[] = {
        {"a b&c=d", false, "a%20b%26c%3Dd"},
        {"a b&c=d", true, "a%20b&c=d"},
        {"50%25 off", true, "50%25%20off"},         // un-escaped first, so the "%" is a literal one
        {"50%25 off", false, "50%25%20off"},
        {"%2541", true, "%2541"},                    // un-escaping once only
        {"a%20b%zz", true, "a%20b%25zz"},            // malformed: kept as it was, valid escapes stay
        {"caf\xc3\xa9", true, "caf%C3%A9"},
        {"x;/?:@&=+$,#y", false, "x%3B%2F%3F%3A%40%26%3D%2B%24%2C%23y"},
        {"http://h/p?q=1#top", true, "http://h/p?q=1#top"},
        {"a<b>\"c\"", true, "a%3Cb%3E%22c%22"},
        {"", false, ""},
    };
    for (const Row &row : rows)
        EXPECT_EQ(MQUtility::stringWithSpecialCharactersPercentageEscaped(q(row.text), row.allowReserved),
                  q(row.expected)) << row.text;
    // Checked apart from the table because QString compares null and empty as equal; only isNull
    // tells that null stays null.
    EXPECT_TRUE(MQUtility::stringWithSpecialCharactersPercentageEscaped(QString(), true).isNull());
}

TEST(MQUtilityFiles, FragmentsAndTrailingSlashes)
{
    const QUrl withFragment(QStringLiteral("s://host/p?q=1#top"));
    EXPECT_EQ(MQUtility::URLWithoutFragment(withFragment), QUrl(QStringLiteral("s://host/p?q=1")));
    // A "#" with nothing after it is left in place.
    const QUrl emptyFragment(QStringLiteral("s://host/p#"));
    EXPECT_EQ(MQUtility::URLWithoutFragment(emptyFragment).toString(), QStringLiteral("s://host/p#"));
    EXPECT_TRUE(MQUtility::URLWithoutFragment(QUrl()).isEmpty());

    QNetworkRequest request(withFragment);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysCache);
    request.setTransferTimeout(1234);
    request.setRawHeader("X-Test", "1");
    // The new request takes over the cache setting and the timeout but not the raw headers, so a
    // caller that needs a header has to set it again.
    const QNetworkRequest plain = MQUtility::requestWithoutFragment(request);
    EXPECT_EQ(plain.url(), QUrl(QStringLiteral("s://host/p?q=1")));
    EXPECT_EQ(plain.attribute(QNetworkRequest::CacheLoadControlAttribute).toInt(), int(QNetworkRequest::AlwaysCache));
    EXPECT_EQ(plain.transferTimeout(), 1234);
    EXPECT_FALSE(plain.hasRawHeader("X-Test"));
    // Without a fragment the request comes back equal to the one passed in.
    const QNetworkRequest same = MQUtility::requestWithoutFragment(plain);
    EXPECT_EQ(same, plain);

    struct Row { const char *text; const char *expected; };
    const Row rows[] = {
        {"s://host", "s://host/"},
        {"s://host/dir", "s://host/dir/"},
        {"s://host/page.html", "s://host/page.html"},
        {"s://host/", "s://host/"},
        {"s://host/a.b/c", "s://host/a.b/c/"},
        {"s://ho.st", "s://ho.st/"},          // a "." in the host does not count
        {"", ""},                             // no URL at all: left as it is
        {"a:", "a:/"},
        {"x", "x/"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(MQUtility::terminatedURLString(q(row.text)), q(row.expected)) << row.text;
    EXPECT_TRUE(MQUtility::terminatedURLString(QString()).isNull());
}

TEST(MQUtilityFiles, FormBodies)
{
    const QVariantMap values{{QStringLiteral("k1"), QStringLiteral("a b")}, {QStringLiteral("k2"), QStringLiteral("c&d")}};
    // The list sets which keys are written and in what order; k3 has no value and is left out
    // without a trace.
    EXPECT_EQ(MQUtility::HTTPFromDictionary(values, QStringList{QStringLiteral("k1"), QStringLiteral("k2"), QStringLiteral("k3")}),
              QByteArray("k1=a%20b&k2=c%26d"));
    EXPECT_EQ(MQUtility::HTTPFromDictionary(values, QStringList{QStringLiteral("k2")}), QByteArray("k2=c%26d"));
    // Without a list all entries are written, in the key order of QVariantMap.
    EXPECT_EQ(MQUtility::HTTPFromDictionary(values), QByteArray("k1=a%20b&k2=c%26d"));
    const QByteArray empty = MQUtility::HTTPFromDictionary({});
    EXPECT_TRUE(empty.isEmpty());
    // No values still give a body, empty but not null.
    EXPECT_FALSE(empty.isNull());
    // The plus sign must become %2B, since form decoding reads a bare "+" as a space.
    EXPECT_EQ(MQUtility::HTTPFromDictionary({{QStringLiteral("e-mail"), QStringLiteral("a+b@c.d")}}),
              QByteArray("e-mail=a%2Bb%40c.d"));
}

TEST(MQUtilityFiles, FileTypesFromExtensionsAndContents)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Writes a file into the temporary folder and returns its path; the QFile closes it on leaving
    // the lambda.
    auto make = [&](const char *name, const QByteArray &bytes) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QString notes = make("notes.TXT", "some words");
    const QString readme = pftest::fixturePath(QStringLiteral("util/README"));
    const QString rtf = pftest::fixturePath(QStringLiteral("util/letter.rtf"));
    const QString page = pftest::fixturePath(QStringLiteral("util/page.htm"));
    const QString word = make("old.Doc", "binary");
    const QString picture = make("x.JPG", "not really");
    // An RTFD document is a folder, so this one is made as a directory.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("styled.rtfd")));
    const QString rtfd = dir.filePath(QStringLiteral("styled.rtfd"));
    const QString missing = dir.filePath(QStringLiteral("missing.txt"));

    // The extension is returned as written, without changing its case.
    EXPECT_EQ(MQUtility::fileTypeAtPath(notes), QStringLiteral("TXT"));
    EXPECT_EQ(MQUtility::fileTypeAtPath(readme), QStringLiteral("txt")); // from its contents
    EXPECT_EQ(MQUtility::fileTypeAtPath(rtfd), QStringLiteral("rtfd"));
    // The extension alone is not enough here: a path that does not exist has no type.
    EXPECT_TRUE(MQUtility::fileTypeAtPath(missing).isNull());
    EXPECT_TRUE(MQUtility::fileTypeAtPath(QString()).isNull());
    // A folder without an extension has no type either, unlike styled.rtfd above.
    EXPECT_TRUE(MQUtility::fileTypeAtPath(dir.path()).isNull());

    // The answers expected from the six tests below, in the same order. Each path goes through all
    // of them, so a file claimed by two tests would fail.
    struct Row { QString path; bool text, html, rtfTest, rtfdTest, wordTest, image; };
    const Row rows[] = {
        {notes, true, false, false, false, false, false},
        {readme, false, false, false, false, false, false}, // "txt" by content, but no ".txt" extension
        {rtf, false, false, true, false, false, false},
        {rtfd, false, false, false, true, false, false},
        {page, false, true, false, false, false, false},
        {word, false, false, false, false, true, false},
        {picture, false, false, false, false, false, true},
        {missing, false, false, false, false, false, false},
        {dir.filePath(QStringLiteral("gone.JPG")), false, false, false, false, false, true}, // extension alone
    };
    for (const Row &row : rows) {
        const std::string name = row.path.toStdString();
        EXPECT_EQ(MQUtility::typeIsText(row.path), row.text) << name;
        EXPECT_EQ(MQUtility::typeIsHTML(row.path), row.html) << name;
        EXPECT_EQ(MQUtility::typeIsRTF(row.path), row.rtfTest) << name;
        EXPECT_EQ(MQUtility::typeIsRTFD(row.path), row.rtfdTest) << name;
        EXPECT_EQ(MQUtility::typeIsWord(row.path), row.wordTest) << name;
        EXPECT_EQ(MQUtility::typeIsImage(row.path), row.image) << name;
    }
    EXPECT_FALSE(MQUtility::fileIconForURL(QUrl::fromLocalFile(notes)).isNull());
    // Only local files have an icon; the same extension on a web address gives none.
    EXPECT_TRUE(MQUtility::fileIconForURL(QUrl(QStringLiteral("http://h/x.txt"))).isNull());
    EXPECT_TRUE(MQUtility::fileIconForURL(QUrl()).isNull());
}

TEST(MQUtilityFiles, ExtensionLists)
{
    for (const char *yes : {"jpg", "JPEG", "jpe", "gif", "Png", "tif", "tiff", "bmp"})
        EXPECT_TRUE(MQUtility::isImageExtension(q(yes))) << yes;
    // The whole extension must match, so "jpgx" is refused although it begins with "jpg".
    for (const char *no : {"", "svg", "jpgx", "webp"})
        EXPECT_FALSE(MQUtility::isImageExtension(q(no))) << no;

    // Either the MIME type or the extension is enough for a yes, and both may be null. Case does
    // not matter in either.
    struct Row { const char *path; const char *mime; bool expected; };
    const Row rows[] = {
        {"", "Video/MPEG", true},
        {"page.html", "application/x-shockwave-flash", true},
        {"clip.MOV", nullptr, true},
        {"http://h/movie.swf", "", true},
        {"doc.pdf", "text/html", true},        // the extension decides when the type does not
        {"page.html", "text/html", false},
        {"", "", false},
        {nullptr, nullptr, false},
        {"mov", nullptr, false},               // no extension at all
    };
    for (const Row &row : rows)
        EXPECT_EQ(MQUtility::isQuickTimeSupportedPath(q(row.path), q(row.mime)), row.expected) << row.path << row.mime;
}

TEST(MQUtilityFiles, LinksAndAliases)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A real file at the end of the chain link2, link1, target.txt. The block closes it before the
    // links are made.
    const QString target = dir.filePath(QStringLiteral("target.txt"));
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString link1 = dir.filePath(QStringLiteral("link1"));
    const QString link2 = dir.filePath(QStringLiteral("link2"));
    const QString broken = dir.filePath(QStringLiteral("broken"));
    const QString loopA = dir.filePath(QStringLiteral("loopA"));
    const QString loopB = dir.filePath(QStringLiteral("loopB"));
    ASSERT_TRUE(QFile::link(target, link1));
    ASSERT_TRUE(QFile::link(link1, link2));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nothing")), broken));
    // Two links that point at each other, so following them never reaches a file.
    ASSERT_TRUE(QFile::link(loopB, loopA));
    ASSERT_TRUE(QFile::link(loopA, loopB));

    // The temporary folder may itself lie behind a link, so paths are compared in canonical form.
    const QString real = QFileInfo(target).canonicalFilePath();
    EXPECT_EQ(QFileInfo(MQUtility::resolvedPath(link2)).canonicalFilePath(), real); // the chain to its end
    EXPECT_EQ(MQUtility::resolvedPath(target), target);
    // A link that leads nowhere, or round in a circle, gives back the path that was passed in.
    EXPECT_EQ(MQUtility::resolvedPath(broken), broken);
    EXPECT_EQ(MQUtility::resolvedPath(loopA), loopA);
    EXPECT_EQ(MQUtility::resolvedPath(QString()), QString());

    // An alias made from a link stands for the file at the end of the chain, not for the link.
    const MQAlias alias = MQUtility::aliasOfPath(link2);
    ASSERT_FALSE(alias.isNull());
    EXPECT_EQ(MQUtility::pathOfAlias(alias), real);
    // The alias must survive being turned into bytes and back, and still find its file.
    const MQAlias stored = MQAlias::fromData(alias.data());
    EXPECT_EQ(stored, alias);
    EXPECT_EQ(MQUtility::pathOfAlias(stored), real);

    EXPECT_TRUE(MQUtility::aliasOfPath(QString()).isNull());
    EXPECT_TRUE(MQUtility::aliasOfPath(broken).isNull());
    EXPECT_TRUE(MQUtility::pathOfAlias(MQAlias()).isNull());
    // The length is passed because the data begins with a zero byte, where the constructor would
    // otherwise stop and produce an empty array.
    EXPECT_TRUE(MQAlias::fromData(QByteArray("\x00\x01 alias record of another system", 34)).isNull());
    EXPECT_TRUE(MQAlias::fromData(QByteArray("http://host/file")).isNull());

    QFile::remove(target); // the file has gone: the alias no longer resolves
    EXPECT_TRUE(MQUtility::pathOfAlias(alias).isNull());
}

TEST(MQUtilityFiles, StandardFolders)
{
    using namespace MarlquistFindFolderExtensions;
    // Moves the user's writable locations to test folders, since the call below may create one.
    QStandardPaths::setTestModeEnabled(true);
    // The last argument asks for the folder to be created if it is missing, which the isDir check
    // below relies on.
    const QString support = pathForFolderInDomain(kUserDomain, kApplicationSupportFolderType, true);
    EXPECT_EQ(support, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    EXPECT_TRUE(QFileInfo(support).isDir());
    EXPECT_EQ(pathForFolderInDomain(kUserDomain, kTemporaryFolderType, false), QDir::tempPath());
    EXPECT_EQ(pathForFolderInDomain(kSystemDomain, kApplicationSupportFolderType, false), QStringLiteral("/usr/share"));
    EXPECT_TRUE(pathForFolderInDomain(kUserDomain, 0x3F3F3F3F, true).isNull()); // an unknown type
    EXPECT_TRUE(pathForFolderInDomain(12345, kApplicationSupportFolderType, true).isNull());
    // The mode holds for the whole process. The checks above are EXPECTs, which do not leave the
    // function, so this line is reached even when one fails.
    QStandardPaths::setTestModeEnabled(false);
}

TEST(MarlquistURLExtensions, DescriptiveNames)
{
    struct Row { const char *url; const char *expected; };
    // The name is the last path part, decoded and without its extension. An index page gives way
    // to its folder, and at the top of the site to the host. Only the last extension goes, so
    // "archive.tar.gz" becomes "archive.tar".
    const Row rows[] = {
        {"s://host/", "host"},
        {"s://host/index.html", "host"},
        {"s://host", "host"},
        {"s://host/docs/index.php", "docs"},
        {"s://host/docs/", "docs"},
        {"s://host/a/My%20Page.html", "My Page"},
        {"s://host/archive.tar.gz", "archive.tar"},
        {"s://host/report.pages2", "report.pages2"},   // an extension of five characters stays
        {"s://host/a/b%zz.htm", "b%zz"},               // malformed escapes stay as they are
    };
    for (const Row &row : rows)
        EXPECT_EQ(MarlquistURLExtensions::descriptiveName(QUrl(q(row.url))), q(row.expected)) << row.url;
}

TEST(MarlquistURLExtensions, OpensOnlyPlainSchemesOutside)
{
    // Another program is the default browser here, so web URLs may go through QDesktopServices;
    // the next test covers the opposite case.
    FakeDesktop desktop("x-scheme-handler/http=firefox.desktop");
    UrlRecorder recorder;
    // The refused schemes get a handler as well, so that one opened by mistake is recorded.
    const QStringList schemes{QStringLiteral("http"),   QStringLiteral("https"), QStringLiteral("ftp"),
                              QStringLiteral("mailto"), QStringLiteral("file"),  QStringLiteral("javascript"),
                              QStringLiteral("cachedfile"), QStringLiteral("data")};
    for (const QString &scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &recorder, "open");

    struct Row { const char *url; bool opened; };
    const Row rows[] = {
        {"http://example.org/", true},
        {"HTTPS://example.org/a", true},
        {"ftp://example.org/f", true},
        {"mailto:someone@example.org", true},
        {"file:///tmp/x.pdf", true},
        {"javascript:alert(1)", false},
        {"cachedfile:///x", false},
        {"data:text/html,hi", false},
        {"", false},
    };
    for (const Row &row : rows) {
        // Cleared for each row, so the count below belongs to this URL alone.
        recorder.opened.clear();
        EXPECT_EQ(MarlquistURLExtensions::systemOpenExternally(QUrl(q(row.url))), row.opened) << row.url;
        EXPECT_EQ(recorder.opened.size(), row.opened ? 1 : 0) << row.url;
    }
    // The handlers are registered for the whole process, while the recorder lives only as long as
    // this test.
    for (const QString &scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

TEST(MarlquistURLExtensions, WebURLsDoNotComeBackHere)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("browser.log"));
    qputenv("PF_FAKE_BROWSER_LOG", QFile::encodeName(log));
    // Names this application as the default for http. Handing the URL to the desktop would then
    // bring it straight back, so a browser has to be started directly.
    FakeDesktop desktop("x-scheme-handler/http=" + MQInternetConfig::ownApplicationId().toUtf8());
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &recorder, "open");

    EXPECT_TRUE(MarlquistURLExtensions::systemOpenExternally(QUrl(QStringLiteral("http://example.org/page"))));
    // An entry here would mean that the URL had gone through QDesktopServices after all.
    EXPECT_TRUE(recorder.opened.isEmpty());
    // The stand-in browser runs as a process of its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(log); }, 10000));
    QFile file(log);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return file.open(QIODevice::ReadOnly) && file.readAll().trimmed() == "http://example.org/page";
    }, 10000));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    qunsetenv("PF_FAKE_BROWSER_LOG");
}

TEST(MQInternetConfig, HelpersFromTheDesktopSettings)
{
    {
        FakeDesktop desktop("x-scheme-handler/http=firefox-esr.desktop;x-scheme-handler/ftp=filezilla.desktop;"
                            "text/html=pageforager.desktop");
        // An ASSERT, because the pointer is used in the lines below.
        ASSERT_NE(SharedICInstance(), nullptr);
        // The scheme is found whatever its case: the setting says http, the question HTTP.
        EXPECT_EQ(SharedICInstance()->defaultApplicationForScheme(QStringLiteral("HTTP")),
                  QStringLiteral("firefox-esr.desktop"));
        EXPECT_EQ(SharedICInstance()->defaultApplicationForMimeType(QStringLiteral("text/html")),
                  QStringLiteral("pageforager.desktop"));
        EXPECT_EQ(GetDefaultWebBrowserSignature(), 0x4D4F5A42u); // 'MOZB'
        // The key begins with a byte holding its length: six for "Helper", one for the separator
        // and three for "ftp" make 10. For "mailto" below it is 13.
        const QByteArray ftpKey = QByteArray(1, char(10)) + "Helper" + char(0xA5) + "ftp";
        EXPECT_EQ(GetDefaultHelperSignature(ftpKey), 0x3F3F3F3Fu);  // set, but no code stands for it
        const QByteArray mailKey = QByteArray(1, char(13)) + "Helper" + char(0xA5) + "mailto";
        EXPECT_EQ(GetDefaultHelperSignature(mailKey), 0u);           // none set
        // The length is right, but the key does not begin with "Helper", so the answer is 0 as for
        // a helper that is not set.
        EXPECT_EQ(GetDefaultHelperSignature(QByteArray("\x05Other")), 0u);
        EXPECT_EQ(GetDefaultHelperSignature(QByteArray("\x09Helper")), 0u); // a length that lies
        EXPECT_EQ(MQInternetConfig::signatureForApplication(MQInternetConfig::ownApplicationId()), 0x44697255u);
        EXPECT_EQ(DisposeSharedICInstance(), 0);
    }
    {
        // Without the desktop's tools there is no instance, and no browser.
        const QByteArray oldPath = qgetenv("PATH");
        // With no usable folder on PATH the desktop tools cannot be found.
        qputenv("PATH", "/nonexistent");
        // Without this an instance made earlier could still answer.
        DisposeSharedICInstance();
        EXPECT_EQ(SharedICInstance(), nullptr);
        EXPECT_EQ(GetDefaultWebBrowserSignature(), 0u);
        // PATH is restored before the instance is disposed, so the next one is made with the real
        // tools in reach.
        qputenv("PATH", oldPath);
        DisposeSharedICInstance();
    }
}

#include "MQUtilityFilesTest.moc"

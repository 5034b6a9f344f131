// The menu entry and the document type that `cmake --install` puts in place,
// checked by the desktop's own tools.

#include "document/PFDesktopIntegration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The outcome of one command. The exit code stays -1 when the program cannot start, crashes or
// runs out of time, so comparing it with 0 covers these cases too.
struct ToolRun
{
    int exitCode = -1;
    QString output;
};

// Runs a program to its end, for at most 120000 ms. Both output channels are merged, so error
// messages appear in the text that a failed check prints.
ToolRun run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment = {})
{
    ToolRun result;
    QProcess process;
    // An empty environment means that the child inherits this process's own. Setting it as it is
    // would strip the child's variables instead.
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAll()).trimmed();
    return result;
}

// The build tree this test runs from (the folder holding CMakeCache.txt).
QString buildTree()
{
    // Climbs from the test program's own folder, which is checked first, up to the root, where
    // cdUp fails and ends the loop. The answer is empty when no folder matches.
    QDir dir(QCoreApplication::applicationDirPath());
    do {
        if (dir.exists(QStringLiteral("CMakeCache.txt")))
            return dir.absolutePath();
    } while (dir.cdUp());
    return {};
}

} // namespace

// Installs into a temporary prefix, so the user's own desktop files stay untouched. The order
// matters: the type database is built from the installed XML file, and only then can file types be
// queried against it.
TEST(PFDesktopFiles, installedMenuEntryAndDocumentTypeAreKnownToTheDesktop)
{
    const QStringList tools{"cmake", "desktop-file-validate", "update-mime-database", "xdg-mime", "gio"};
    for (const QString &tool : tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool.toStdString() << " is not installed";
    }
    const QString build = buildTree();
    if (build.isEmpty())
        GTEST_SKIP() << "not run from a build tree";
    QTemporaryDir prefix;
    const ToolRun install = run(QStringLiteral("cmake"), {"--install", build, "--prefix", prefix.path(), "--component",
                                                      "desktop"});
    ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();

    const QString share = prefix.filePath(QStringLiteral("share"));
    const QString entry = share + QStringLiteral("/applications/pageforager.desktop");
    const ToolRun validate = run(QStringLiteral("desktop-file-validate"), {entry});
    EXPECT_EQ(validate.exitCode, 0) << validate.output.toStdString();
    // The validator can succeed and still print warnings, so its output is checked apart from its
    // exit code.
    EXPECT_EQ(validate.output, QString()) << "no warnings or hints either";
    EXPECT_TRUE(QFileInfo::exists(share + QStringLiteral("/icons/hicolor/256x256/apps/pageforager.png")));

    ASSERT_TRUE(QFileInfo::exists(share + QStringLiteral("/mime/packages/pageforager.xml")));
    const ToolRun update = run(QStringLiteral("update-mime-database"), {share + QStringLiteral("/mime")});
    ASSERT_EQ(update.exitCode, 0) << update.output.toStdString();

    // xdg-mime asks the desktop's own file-type detection (GIO's, as on a
    // GNOME desktop), which reads the database in XDG_DATA_HOME.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The rest of the system environment is kept, because the tool still needs variables such as
    // PATH.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), share);
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    struct Row
    {
        const char *name;
        QByteArray bytes;
        bool ours;
    };
    // The binary rows give their length, 12, explicitly: the eight characters of "bplist00" and
    // four more bytes. The last row is the counter-check, with the same text as the row before it
    // but another suffix.
    const QList<Row> rows{
        {"saved.forage", QByteArray("bplist00\xd4\x01\x02\x03", 12), true},
        {"renamed.dat", QByteArray("bplist00\xd4\x01\x02\x03", 12), true}, // by its contents
        {"named.forage", "some text", true},                               // by its name
        {"notes.txt", "some text", false},
    };
    for (const Row &row : rows) {
        const QString path = prefix.filePath(QString::fromLatin1(row.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(row.bytes);
        // The file is closed before the query so that the other process finds its bytes on disk.
        file.close();
        const ToolRun query = run(QStringLiteral("xdg-mime"), {"query", "filetype", path}, environment);
        EXPECT_EQ(query.exitCode, 0) << row.name << " " << query.output.toStdString();
        // Both sides are truth values, so a row fails when one of our files is not recognized and
        // also when notes.txt is taken for ours.
        EXPECT_EQ(query.output == PFDesktopIntegration::documentMimeType(), row.ours)
            << row.name << " " << query.output.toStdString();
    }
}

// The companion items on temporary folders standing for the application's
// items, the user's data folder and the system's: states, installing and
// updating, the package's copy left alone, a failed copy keeping the old
// one; the offer's dialogue; the version line; and the shipped items as the
// desktop's own validator sees them.

#include "shell/PFCompanionItems.h"

#include "kit/defaults/UserDefaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <pwd.h>
#include <unistd.h>

namespace {

// A negative version leaves the version line out; from 0 up it is written last, after extra. So
// item(3, "Comment=old\n") ends in the comment line and then X-Pageforager-Version=3. extra must
// bring its own newline, or the version key would run on into its last line and not be found.
QByteArray item(int version, const QByteArray &extra = {})
{
    QByteArray text = "[Desktop Entry]\nType=Application\nName=Add to Pageforager\nExec=true %u\n" + extra;
    if (version >= 0)
        text += "X-Pageforager-Version=" + QByteArray::number(version) + "\n";
    return text;
}

// Makes the parent folders first, because QFile creates a file but no folders. An existing file is
// truncated, and the result is true only when the whole array was taken.
bool write(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// A file that cannot be opened reads as "<missing>", which no item contains. Comparing two reads
// therefore also notices a file that appeared or vanished, and does not mistake it for an empty
// one.
QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class CompanionItemsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so nothing is written to paths
        // built on an invalid root.
        ASSERT_TRUE(root.isValid());
        places.itemsFolder = root.filePath(QStringLiteral("app/share/pageforager/companion"));
        places.dataHome = root.filePath(QStringLiteral("home/.local/share"));
        // Two folders, so that the search has an order. system() means the second unless told
        // otherwise, and an item there is found only when the search goes on past the first.
        places.dataDirs = { root.filePath(QStringLiteral("usr/local/share")), root.filePath(QStringLiteral("usr/share")) };
        QDir().mkpath(places.itemsFolder);
        QDir().mkpath(places.dataHome);
        setCompanionPlaces(places);
    }
    void TearDown() override
    {
        setCompanionPlaces({});
        // The alerts may hold lambdas that capture a test's local variables by reference. Those
        // are gone once the body has ended, so the alerts are replaced before another test can
        // call them.
        setCompanionAlerts({});
    }
    QString ours(const QString &name = QStringLiteral("item.desktop")) const
    {
        return QDir(places.itemsFolder).filePath(name);
    }
    // folder is relative to the data home and is the same string that state() passes as the
    // destination. Both must get the same one, or the test looks at a file the call never touched.
    QString user(const QString &folder = QStringLiteral("applications")) const
    {
        return QDir(places.dataHome).filePath(folder + QStringLiteral("/item.desktop"));
    }
    QString system(int which = 1) const
    {
        return QDir(places.dataDirs.at(which)).filePath(QStringLiteral("applications/item.desktop"));
    }
    // With install false the call only looks. The results, as the tests below fix them: 0 nothing
    // of ours to install, 1 missing or the copy failed, 2 the same or newer already there, 3 an
    // older one there, 4 newly installed, 5 an older one replaced.
    int state(bool install, const QString &folder = QStringLiteral("applications")) const
    {
        return AncilliaryItemInstalledState(QStringLiteral("item"), QStringLiteral("desktop"), folder,
                                            QStringLiteral("test item"), install);
    }

    // Deletes its folder when the fixture is destroyed. TearDown runs before that, so the shared
    // places no longer point here by then.
    QTemporaryDir root;
    PFCompanionPlaces places;
};

} // namespace

TEST(CompanionItemVersionTest, TheVersionLineOfTheEntryGroup)
{
    struct Row {
        const char *text;
        quint32 version;
    };
    // 0 stands for every text without a usable version, so real versions start at 1. 4294967295 is
    // the largest value a quint32 holds and still counts; one more gives 0 and neither wraps round
    // nor stops at the maximum. Blanks and a carriage return around the header, key or value do
    // not matter, but anything else after the digits spoils the number.
    const Row rows[] = {
        { "[Desktop Entry]\nName=x\nX-Pageforager-Version=3\n", 3 },
        { "[Desktop Entry]\r\nX-Pageforager-Version = 12\r\n", 12 },
        { "  [Desktop Entry]  \n  X-Pageforager-Version=7  ", 7 },
        { "[Desktop Entry]\nX-Pageforager-Version=4294967295\n", 4294967295u },
        { "[Desktop Entry]\nX-Pageforager-Version=4294967296\n", 0 },
        { "[Desktop Entry]\nX-Pageforager-Version=99999999999999999999\n", 0 },
        { "[Desktop Entry]\nX-Pageforager-Version=0\n", 0 },
        { "[Desktop Entry]\nX-Pageforager-Version=-2\n", 0 },
        { "[Desktop Entry]\nX-Pageforager-Version=3a\n", 0 },
        { "[Desktop Entry]\nX-Pageforager-Version=\n", 0 },
        { "[Desktop Entry]\nX-Pageforager-Version=0x10\n", 0 },
        // The first counts; a longer key is another key.
        { "[Desktop Entry]\nX-Pageforager-VersionX=9\nX-Pageforager-Version=2\nX-Pageforager-Version=5\n", 2 },
        // Only in the entry's own group.
        { "X-Pageforager-Version=3\n[Desktop Entry]\nName=x\n", 0 },
        { "[Desktop Entry]\nName=x\n[Desktop Action a]\nX-Pageforager-Version=3\n", 0 },
        { "[Other]\nX-Pageforager-Version=3\n[Desktop Entry]\nX-Pageforager-Version=4\n", 4 },
        { "", 0 },
    };
    for (const Row &row : rows)
        EXPECT_EQ(companionItemVersion(QByteArray(row.text)), row.version) << row.text;
}

// Every row builds its copies from nothing, makes one call and then looks at both the result and
// the disk. The user's copy decides when there is one; the system's counts only without it, and is
// never written to.
TEST_F(CompanionItemsTest, StatesInstallingAndUpdating)
{
    struct Row {
        const char *what;
        int ourVersion;       // -2: no copy of ours; -1: ours without a version
        int userVersion;      // -2: none
        int systemVersion;    // -2: none (in the second system folder)
        bool userFolder;      // the user's folder exists beforehand
        bool install;
        int state;
        int userVersionAfter; // -2: none
    };
    // Example: with ours at 5 and the user's at 3, asking gives state 3 and leaves version 3 on
    // disk, while installing gives state 5 and leaves version 5. The state and the version are
    // both 5 there only by coincidence.
    const Row rows[] = {
        { "no copy of ours", -2, -2, -2, true, true, 0, -2 },
        { "ours has no version", -1, -2, -2, true, true, 0, -2 },
        { "missing, asked", 2, -2, -2, true, false, 1, -2 },
        { "missing, installed", 2, -2, -2, true, true, 4, 2 },
        { "folder missing, asked", 2, -2, -2, false, false, 1, -2 },
        { "folder missing: created", 2, -2, -2, false, true, 4, 2 },
        { "same version", 2, 2, -2, true, false, 2, 2 },
        { "same version, install", 2, 2, -2, true, true, 2, 2 },
        { "newer installed", 2, 7, -2, true, true, 2, 7 },
        { "older, asked", 5, 3, -2, true, false, 3, 3 },
        { "older, replaced", 5, 3, -2, true, true, 5, 5 },
        { "unreadable user copy counts as older", 5, -1, -2, true, true, 5, 5 },
        { "system copy the same: installed", 2, -2, 2, false, true, 2, -2 },
        { "system copy newer: installed, nothing written", 2, -2, 9, false, true, 2, -2 },
        // The desktop reads the user's copy first: an older one there is replaced.
        { "an older user copy before a newer system copy", 5, 3, 9, true, true, 5, 5 },
        { "a current user copy before an older system copy", 5, 5, 3, true, true, 2, 5 },
        { "system copy older: ours goes to the user", 5, -2, 3, true, true, 4, 5 },
    };
    for (const Row &row : rows) {
        // A copy left by the row before would change the next result: "missing, installed" leaves
        // version 2, with which "folder missing, asked" would give 2 instead of 1.
        QDir(places.dataHome).removeRecursively();
        QDir().mkpath(places.dataHome);
        for (const QString &dir : places.dataDirs)
            QDir(dir).removeRecursively();
        QFile::remove(ours());
        // -1 passes this test too: the file is then written, but without a version line. Only -2
        // means no file.
        if (row.ourVersion > -2) {
            ASSERT_TRUE(write(ours(), item(row.ourVersion)));
        }
        // write() makes the folder as well, so a false userFolder has a meaning only in rows
        // without a user's copy.
        if (row.userFolder)
            QDir().mkpath(QFileInfo(user()).path());
        if (row.userVersion > -2) {
            // The comment line marks the file as the user's. In "same version, install" both
            // copies have version 2, and only this line shows whether the file was rewritten.
            ASSERT_TRUE(write(user(), item(row.userVersion, "Comment=the user's\n")));
        }
        if (row.systemVersion > -2) {
            ASSERT_TRUE(write(system(), item(row.systemVersion)));
        }
        // Without a system copy this is "<missing>", so the comparison after the call also fails
        // if one has been created.
        const QByteArray systemBefore = read(system());

        EXPECT_EQ(state(row.install), row.state) << row.what;
        if (row.userVersionAfter == -2) {
            EXPECT_FALSE(QFileInfo::exists(user())) << row.what;
        } else {
            // std::max keeps a negative number from becoming a huge one in the cast to quint32.
            EXPECT_EQ(companionItemVersionOfFile(user()), quint32(std::max(row.userVersionAfter, 0))) << row.what;
        }
        // A copy of ours is ours byte for byte; an untouched one stays the user's.
        if (row.state == 4 || row.state == 5) {
            EXPECT_EQ(read(user()), read(ours())) << row.what;
        }
        // State 5 is the one result that may replace a copy the user already had.
        if (row.userVersion > -2 && row.state != 5) {
            EXPECT_TRUE(read(user()).contains("the user's")) << row.what;
        }
        EXPECT_EQ(read(system()), systemBefore) << row.what;
        // Nothing is made in the user's folder that was not asked for.
        if (!row.userFolder && row.state != 4) {
            // Reached by the row that only asks and by the two rows content with the system's
            // copy: none may leave an empty applications folder behind.
            EXPECT_FALSE(QFileInfo::exists(QFileInfo(user()).path())) << row.what;
        }
        // No stray temporary file beside the item.
        if (QFileInfo::exists(QFileInfo(user()).path())) {
            // entryList leaves out hidden files unless asked, and a temporary file may well have a
            // name that starts with a dot.
            const QStringList left = QDir(QFileInfo(user()).path()).entryList(QDir::Files | QDir::Hidden);
            EXPECT_LE(left.size(), 1) << row.what << " " << left.join(QLatin1Char(' ')).toStdString();
        }
    }
}

TEST_F(CompanionItemsTest, AFailedCopyKeepsTheOldOne)
{
    // Ours is newer than the user's, so an update is due and only the folder's permissions stand
    // in its way.
    ASSERT_TRUE(write(ours(), item(5)));
    ASSERT_TRUE(write(user(), item(3, "Comment=old\n")));
    const QString folder = QFileInfo(user()).path();
    // Files in the folder can still be read, but none can be created, renamed or removed. The old
    // item itself stays writable, so code that wrote over it in place would succeed and fail this
    // test.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // Root writes into read-only folders: the copy is then made as nobody,
    // to whom the folders are handed.
    const passwd *nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
    if (::geteuid() == 0) {
        ASSERT_NE(nobody, nullptr);
        // The whole tree changes owner, because a QTemporaryDir is open to its owner alone and
        // nobody could not even reach the files in it. execute() waits until chown has ended.
        QProcess::execute(QStringLiteral("chown"), { QStringLiteral("-R"), QString::number(nobody->pw_uid), root.path() });
        // Only the effective user changes. The real one stays root, which is what allows the way
        // back to 0 after the call.
        ASSERT_EQ(::seteuid(nobody->pw_uid), 0);
    }
    // The one call made as nobody. Its result is kept, and the checks wait until the user has been
    // switched back.
    const int failed = state(true);
    if (nobody) {
        ASSERT_EQ(::seteuid(0), 0);
    }
    // A failed update gives 1, the same as a missing item, and not 3, although the older copy is
    // still there.
    EXPECT_EQ(failed, 1);
    // Without write permission the folder could not be emptied, neither by removeRecursively below
    // nor by the QTemporaryDir at the end.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(read(user()), item(3, "Comment=old\n"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("item.desktop") });

    // A file where the folder should be: not installed, and left as it is.
    QDir(places.dataHome).removeRecursively();
    ASSERT_TRUE(write(QDir(places.dataHome).filePath(QStringLiteral("kio")), "not a folder"));
    // Tried twice: once with the file itself in the folder's place, once with it in the middle of
    // the path, where mkpath cannot get past it.
    EXPECT_EQ(state(true, QStringLiteral("kio")), 1);
    EXPECT_EQ(state(true, QStringLiteral("kio/servicemenus")), 1);
    EXPECT_EQ(read(QDir(places.dataHome).filePath(QStringLiteral("kio"))), QByteArray("not a folder"));
}

TEST_F(CompanionItemsTest, TheActionsAsOneItemAndTheOffer)
{
    // The shipped actions, from the build tree.
    places.itemsFolder = QStringLiteral(PF_COMPANION_DIR);
    setCompanionPlaces(places);
    const QString openWith = QDir(places.dataHome).filePath(QStringLiteral("applications/pageforager-open-with.desktop"));
    const QString serviceMenu
        = QDir(places.dataHome).filePath(QStringLiteral("kio/servicemenus/pageforager-servicemenu.desktop"));
    EXPECT_EQ(DashboardWidgetState(true), 0);

    // The lambdas below hold this by reference, so a row changes the answer by assigning it,
    // without setting the alerts again.
    struct Dialogue {
        QStringList said;
        PFCompanionAlerts::Answer answer = PFCompanionAlerts::Answer::Install;
    } dialogue;
    PFCompanionAlerts alerts;
    alerts.offer = [&dialogue](bool atLaunch) {
        dialogue.said << (atLaunch ? QStringLiteral("offer at launch") : QStringLiteral("offer"));
        return dialogue.answer;
    };
    // Only the title is recorded; the longer text is ignored and can be reworded without touching
    // the rows.
    alerts.report = [&dialogue](const QString &title, const QString &, bool failed) {
        dialogue.said << (failed ? QStringLiteral("failed: ") : QStringLiteral("report: ")) + title;
    };
    // Does nothing, so that a pause asked for through the alerts costs the test no time.
    alerts.pause = [](int) {};
    setCompanionAlerts(alerts);
    QTemporaryDir defaultsFolder;
    // Keeps the "don't ask" flag out of the user's real settings.
    kit::UserDefaults::setStandardUserDefaultsPath(defaultsFolder.filePath(QStringLiteral("defaults.plist")));
    kit::UserDefaults &defaults = kit::UserDefaults::standardUserDefaults();

    struct Row {
        const char *what;
        bool atLaunch;
        bool dontAsk;
        PFCompanionAlerts::Answer answer;
        int before;           // what the state is made to be: 1 missing, 2 current, 3 older
        bool result;
        QStringList said;
        int after;
    };
    using A = PFCompanionAlerts::Answer;
    const QString installed = QStringLiteral("report: The file manager actions are installed.");
    const QString updated = QStringLiteral("report: The file manager actions are updated.");
    // The flag counts only at launch. An older item is updated whatever the flag and the answer
    // say: the last row has both against it. The result is true exactly in the rows that end with
    // the actions in place, that is with state 2.
    const Row rows[] = {
        { "missing, at launch, told not to ask", true, true, A::Install, 1, false, {}, 1 },
        { "missing, the menu asks all the same", false, true, A::Install, 1, true, { QStringLiteral("offer"), installed }, 2 },
        { "missing, at launch, install", true, false, A::Install, 1, true, { QStringLiteral("offer at launch"), installed }, 2 },
        { "missing, not now", true, false, A::NotNow, 1, false, { QStringLiteral("offer at launch") }, 1 },
        { "current: nothing said", true, false, A::Install, 2, true, {}, 2 },
        { "older: updated without asking", true, true, A::NotNow, 3, true, { updated }, 2 },
    };
    for (const Row &row : rows) {
        QDir(places.dataHome).removeRecursively();
        QDir().mkpath(places.dataHome);
        // Current and older both begin with a real installation, which gives 4 because the data
        // folder has just been emptied.
        if (row.before >= 2) {
            ASSERT_EQ(ContextualMenuPluginState(true), 4) << row.what;
        }
        if (row.before == 3) {
            // Only one of the two files is made old. The state of the pair must still become 3, so
            // one outdated file is enough to make the whole item outdated.
            ASSERT_TRUE(write(serviceMenu, item(0)));
        }
        ASSERT_EQ(ContextualMenuPluginState(false), row.before) << row.what;
        defaults.setObject(row.dontAsk, PFDontAskContextualMenuKey);
        dialogue.said.clear();
        dialogue.answer = row.answer;
        EXPECT_EQ(DoContextualMenuSupportSuggestions(row.atLaunch), row.result) << row.what;
        EXPECT_EQ(dialogue.said, row.said) << row.what;
        // Asked with install false, so that the check does not itself bring about the state it
        // looks for.
        EXPECT_EQ(ContextualMenuPluginState(false), row.after) << row.what;
    }
    // These are the files the last row leaves. The service menu was updated over a file that
    // write() had made without execute permission, so the update has to set it.
    EXPECT_TRUE(QFileInfo(openWith).isExecutable());
    EXPECT_TRUE(QFileInfo(serviceMenu).isExecutable());

    // "Don't ask again" is remembered.
    QDir(places.dataHome).removeRecursively();
    // The last row left the flag set, which would suppress the offer at launch. The data folder
    // was emptied for the same reason: current items bring no offer either.
    defaults.setObject(false, PFDontAskContextualMenuKey);
    dialogue.answer = A::DontRemindAgain;
    EXPECT_FALSE(DoContextualMenuSupportSuggestions(true));
    EXPECT_TRUE(defaults.boolForKey(PFDontAskContextualMenuKey));
    // One file that cannot be written fails the whole item.
    ASSERT_TRUE(write(QDir(places.dataHome).filePath(QStringLiteral("kio")), "not a folder"));
    dialogue.said.clear();
    // No offer is recorded, only the failed report: this call installs without asking first.
    EXPECT_FALSE(UserNeedsContextualMenuPlugin());
    EXPECT_EQ(dialogue.said, QStringList { QStringLiteral("failed: The file manager actions could not be installed.") });
    // Done while defaultsFolder still exists, so that the shared defaults do not go on using a
    // file in a deleted folder.
    kit::UserDefaults::setStandardUserDefaultsPath(QString());
}

TEST(CompanionItemFilesTest, TheShippedItemsAreValidDesktopEntries)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // A missing validator fails the test instead of skipping it.
    ASSERT_FALSE(validator.isEmpty()) << "scripts/setup installs desktop-file-utils";
    const QDir folder(QStringLiteral(PF_COMPANION_DIR));
    const QStringList items = folder.entryList({ QStringLiteral("*.desktop") }, QDir::Files);
    // Also guards against a wrong or empty folder, with which the loop would check nothing and
    // pass. Shipping another item means raising this number.
    ASSERT_EQ(items.size(), 2);
    for (const QString &name : items) {
        const QString path = folder.filePath(name);
        QProcess check;
        check.start(validator, { path });
        // False after 30 seconds or when the program did not start; the exit code would mean
        // nothing then.
        ASSERT_TRUE(check.waitForFinished(30000));
        const QByteArray said = check.readAllStandardOutput() + check.readAllStandardError();
        EXPECT_EQ(check.exitCode(), 0) << name.toStdString() << ": " << said.toStdString();
        EXPECT_FALSE(said.contains("error")) << name.toStdString() << ": " << said.toStdString();
        // An item of ours without a version gives state 0 and is never installed, so a shipped one
        // needs at least 1.
        EXPECT_GT(companionItemVersionOfFile(path), 0u) << name.toStdString();
        // The client they call is the one built beside the application.
        EXPECT_TRUE(read(path).contains(QByteArray("\"") + PF_SEND_PROGRAM + "\" --launch add-url %u"))
            << name.toStdString();
    }
}

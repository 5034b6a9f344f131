/*
 * Finds out whether small versioned desktop-entry files are installed for the user, and copies
 * them into place on request. AncilliaryItemInstalledState compares versions for one file and
 * returns a state number; ContextualMenuPluginState reduces the table's files to the least
 * installed state; UserNeedsContextualMenuPlugin and DoContextualMenuSupportSuggestions turn that
 * state into an offer, an update or a report. Folders and alerts come from two process-wide
 * overrides, read again at each call, with the application's own as fallback.
 */
#include "shell/PFCompanionItems.h"

#include "kit/defaults/UserDefaults.h"
#include "kit/strings/LocalizedStrings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QEventLoop>
#include <QTimer>
#include <QtDebug>

#include <optional>

namespace {

// An item is a short text file; anything larger is not one of ours.
constexpr qint64 kMaxItemBytes = 64 * 1024;

const QByteArray kVersionKey = QByteArrayLiteral("X-Pageforager-Version");

struct ItemRow
{
    const char *resourceName;
    const char *resourceType;
    const char *folder;
    const char *description;
};

// The file managers' actions: an "Open With" entry every file manager
// lists, and the service menu the KDE file manager shows in the file's
// context menu.
const ItemRow kContextualMenuItems[] = {
    { "pageforager-open-with", "desktop", "applications", "file manager action" },
    { "pageforager-servicemenu", "desktop", "kio/servicemenus", "file manager service menu" },
};

std::optional<PFCompanionPlaces> &placesOverride()
{
    static std::optional<PFCompanionPlaces> places;
    return places;
}

std::optional<PFCompanionAlerts> &alertsOverride()
{
    static std::optional<PFCompanionAlerts> alerts;
    return alerts;
}

PFCompanionPlaces places()
{
    return placesOverride() ? *placesOverride() : PFCompanionPlaces::current();
}

PFCompanionAlerts alerts()
{
    return alertsOverride() ? *alertsOverride() : PFCompanionAlerts::messageBoxes();
}

QByteArray readItem(const QString &path)
{
    QFile file(path);
    // A file of exactly 65536 bytes still passes. A missing, unreadable or oversized file gives an
    // empty array, which companionItemVersion turns into 0.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxItemBytes)
        return {};
    return file.read(kMaxItemBytes);
}

// Writes `contents` as `target`: into a new file beside it, renamed over it
// once whole. The old file stays when anything fails.
bool writeItem(const QString &target, const QByteArray &contents)
{
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(contents) != contents.size()) {
        file.cancelWriting();
        return false;
    }
    // Executable, as launchers and service menus in the user's folders must
    // be before the desktop trusts them.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                        | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                        | QFileDevice::ExeOther);
    return file.commit();
}

// The rank of a state when several files make one item: the least
// installed wins.
int rank(int state)
{
    // Orders the states 0, 1, 3, 5, 4, 2. With one file just updated (5) and another just
    // installed (4), the ranks are 3 and 4, so the whole counts as updated.
    switch (state) {
    case 0:
        return 0;
    case 1:
        return 1;
    case 3:
        return 2;
    case 5:
        return 3;
    case 4:
        return 4;
    default:
        return 5;
    }
}

} // namespace

// For "X-Pageforager-Version = 12", `rest` is "= 12" and `number` is "12". The first line with "="
// after the key settles the result: when its number is malformed, the answer is 0 and later lines
// are not tried.
quint32 companionItemVersion(const QByteArray &contents)
{
    // «[Desktop Entry]» … «X-Pageforager-Version=12»: only in that group, the
    // first such line counts; blanks around "=" as desktop files allow.
    bool inEntry = false;
    qsizetype at = 0;
    while (at < contents.size()) {
        qsizetype end = contents.indexOf('\n', at);
        if (end < 0)
            end = contents.size();
        const QByteArray line = contents.mid(at, end - at).trimmed();
        at = end + 1;
        if (line.startsWith('[')) {
            // Any further group header closes the entry group, so a version in a later group does
            // not count.
            if (inEntry)
                return 0;
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry || !line.startsWith(kVersionKey))
            continue;
        const QByteArray rest = line.mid(kVersionKey.size()).trimmed();
        if (!rest.startsWith('='))
            continue;
        const QByteArray number = rest.mid(1).trimmed();
        // 4294967295 has ten digits; longer text is refused before the conversion, which also
        // keeps the conversion from overflowing.
        if (number.isEmpty() || number.size() > 10)
            return 0;
        for (char c : number) {
            if (c < '0' || c > '9')
                return 0;
        }
        const qulonglong value = number.toULongLong();
        // Ten digits can still exceed 32 bits: 4294967297 would wrap to 1 in the cast, so it gives
        // 0 instead.
        return value > 0xffffffffULL ? 0 : quint32(value);
    }
    return 0;
}

quint32 companionItemVersionOfFile(const QString &path)
{
    return companionItemVersion(readItem(path));
}

PFCompanionPlaces PFCompanionPlaces::current()
{
    PFCompanionPlaces places;
    // cleanPath folds the "..": with the executable in /opt/app/bin this is
    // /opt/app/share/pageforager/companion. The application object must exist for its folder to be
    // known.
    places.itemsFolder = QDir::cleanPath(QCoreApplication::applicationDirPath()
                                         + QStringLiteral("/../share/pageforager/companion"));
    places.dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    places.dataDirs = (dirs.isEmpty() ? QStringLiteral("/usr/local/share:/usr/share") : dirs)
                          .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return places;
}

void setCompanionPlaces(const PFCompanionPlaces &places)
{
    if (places.itemsFolder.isEmpty())
        placesOverride().reset();
    else
        placesOverride() = places;
}

int AncilliaryItemInstalledState(const QString &resourceName, const QString &resourceType, const QString &folderPath,
                                 const QString &description, bool install)
{
    const PFCompanionPlaces where = places();
    const QString fileName = resourceName + QLatin1Char('.') + resourceType;
    // 1. The application's copy and its version.
    const QByteArray ours = readItem(QDir(where.itemsFolder).filePath(fileName));
    // The bytes checked here are the ones written later, so the installed version is the one
    // compared. Without a readable version the answer is 0 even if the user has a copy.
    const quint32 ourVersion = companionItemVersion(ours);
    if (ourVersion == 0)
        return 0;
    // A relative folder would be taken from the current directory, so it counts as no folder.
    if (where.dataHome.isEmpty() || !QDir::isAbsolutePath(where.dataHome))
        return 1;
    const QString folder = QDir(where.dataHome).filePath(folderPath);
    const QString target = QDir(folder).filePath(fileName);
    // 2. The user's copy, which the desktop reads before any other.
    const bool present = QFileInfo::exists(target) || QFileInfo(target).isSymLink();
    // A dangling link counts as present, though exists() denies it; its version then reads as 0.
    bool replacing = false;
    if (present) {
        // A copy without a readable version counts as 0 and so as older. An older user's copy
        // hides a current system one: with ours 12, the user's 9 and the system's 12, the state is
        // 3, or 5 after installing.
        if (companionItemVersionOfFile(target) >= ourVersion)
            return 2;
        if (!install)
            return 3;
        replacing = true;
    } else {
        // 3. Without one, the package's copy in the system's data folders,
        //    never touched: current there, it is installed.
        for (const QString &dir : where.dataDirs) {
            if (!QDir::isAbsolutePath(dir))
                continue;
            if (companionItemVersionOfFile(QDir(dir).filePath(folderPath + QLatin1Char('/') + fileName)) >= ourVersion)
                return 2;
        }
        // Up to here nothing has been written, so a call without `install` leaves the disk as it
        // was.
        if (!install)
            return 1;
    }
    // 4. The user's folder, made when missing.
    if (!QFileInfo(folder).exists())
        QDir().mkpath(folder);
    // Looked up afresh, this catches both a failed mkpath and a plain file standing at the
    // folder's name.
    if (!QFileInfo(folder).isDir())
        return 1;
    // 5. Copy.
    if (!writeItem(target, ours)) {
        qWarning().noquote() << "Could not install the" << description << "at" << target;
        return 1;
    }
    return replacing ? 5 : 4;
}

int ContextualMenuPluginState(bool install)
{
    // State 2 has the highest rank, so each file can only lower the result. The loop has no early
    // exit: with `install`, the second file is tried even when the first fails.
    int state = 2;
    for (const ItemRow &row : kContextualMenuItems) {
        const int one = AncilliaryItemInstalledState(QLatin1String(row.resourceName), QLatin1String(row.resourceType),
                                                     QLatin1String(row.folder), QLatin1String(row.description),
                                                     install);
        if (rank(one) < rank(state))
            state = one;
    }
    return state;
}

int DashboardWidgetState(bool install)
{
    Q_UNUSED(install);
    return 0;
}

// Alerts ---------------------------------------------------------------------

PFCompanionAlerts PFCompanionAlerts::messageBoxes()
{
    PFCompanionAlerts alerts;
    alerts.offer = [](bool atLaunch) {
        // The desktop's alerts say it all inside: the question, then why.
        QMessageBox box(QMessageBox::Question, QCoreApplication::applicationName(),
                        kit::localizedString(QStringLiteral("Install_Contextual_Title")));
        box.setInformativeText(kit::localizedString(QStringLiteral("Install_Contextual_Explanation")));
        box.setObjectName(QStringLiteral("installContextualAlert"));
        QPushButton *install = box.addButton(kit::localizedString(QStringLiteral("Install_Plugin")),
                                             QMessageBox::AcceptRole);
        QPushButton *never = atLaunch ? box.addButton(kit::localizedString(QStringLiteral("Dont_Remind_Again")),
                                                      QMessageBox::DestructiveRole)
                                      : nullptr;
        QPushButton *notNow = box.addButton(kit::localizedString(QStringLiteral("Not_Now")), QMessageBox::RejectRole);
        box.setDefaultButton(install);
        // Escape or closing the box counts as this button, so it ends as NotNow.
        box.setEscapeButton(notNow);
        box.exec();
        if (box.clickedButton() == install)
            return Answer::Install;
        if (never && box.clickedButton() == never)
            return Answer::DontRemindAgain;
        return Answer::NotNow;
    };
    alerts.report = [](const QString &title, const QString &message, bool failed) {
        QMessageBox box(failed ? QMessageBox::Critical : QMessageBox::Information, QCoreApplication::applicationName(),
                        title, QMessageBox::Ok);
        box.setInformativeText(message);
        box.setObjectName(QStringLiteral("contextualOutcomeAlert"));
        box.exec();
    };
    // The window that asked paints meanwhile.
    alerts.pause = [](int milliseconds) {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        // Clicks and keys are held back until the pause ends, so the user cannot act on the window
        // in between.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    };
    return alerts;
}

void setCompanionAlerts(const PFCompanionAlerts &alerts)
{
    // A set is taken only with an offer. `report` is called without a check, so it must be filled
    // too; `pause` may be empty.
    if (alerts.offer)
        alertsOverride() = alerts;
    else
        alertsOverride().reset();
}

bool UserNeedsContextualMenuPlugin()
{
    const int state = ContextualMenuPluginState(true);
    const PFCompanionAlerts ask = alerts();
    if (state == 2)
        return true;
    if (state == 4 || state == 5) {
        ask.report(kit::localizedString(state == 4 ? QStringLiteral("Contextual_Installed")
                                                   : QStringLiteral("Contextual_Updated")),
                   kit::localizedString(QStringLiteral("Contextual_Installed_Explanation")), false);
        return true;
    }
    // States 0 and 1 arrive here; 3 cannot, as it is returned only without `install`.
    ask.report(kit::localizedString(QStringLiteral("Contextual_Failed_Install")), QString(), true);
    return false;
}

bool DoContextualMenuSupportSuggestions(bool atLaunch)
{
    // A look without `install`, so nothing is written before the user agrees; an older copy is the
    // exception and is updated at once.
    switch (ContextualMenuPluginState(false)) {
    case 0:
        return false;
    case 2:
        return true;
    case 3:
        return UserNeedsContextualMenuPlugin();
    // Only 1 gets here, since 4 and 5 are returned only after installing.
    default:
        break;
    }
    kit::UserDefaults &defaults = kit::UserDefaults::standardUserDefaults();
    // The stored refusal holds at launch only; asked for at another time, the offer appears again.
    if (atLaunch && defaults.boolForKey(PFDontAskContextualMenuKey))
        return false;
    const PFCompanionAlerts ask = alerts();
    switch (ask.offer(atLaunch)) {
    case PFCompanionAlerts::Answer::Install:
        if (ask.pause)
            ask.pause(750);
        return UserNeedsContextualMenuPlugin();
    case PFCompanionAlerts::Answer::DontRemindAgain:
        defaults.setObject(true, PFDontAskContextualMenuKey);
        defaults.synchronize();
        return false;
    // Nothing is stored, so the next launch asks again.
    case PFCompanionAlerts::Answer::NotNow:
        break;
    }
    return false;
}

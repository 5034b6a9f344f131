#pragma once

// The companion items: files that work outside the application and that it
// installs for the user. Here they are the file managers' actions that hand
// a page to Pageforager ("Add to Pageforager" in the file's menu), desktop
// entries kept in share/pageforager/companion beside the executable. Each
// carries its version in a line "X-Pageforager-Version=<n>" of its
// [Desktop Entry] group.
//
// An item is installed by copying it into the user's data folder
// ($XDG_DATA_HOME, ~/.local/share), below the folder file managers read it
// from. A copy of the same or a newer version in one of $XDG_DATA_DIRS (the
// package's) counts as installed; those folders are never written. A new
// copy is written beside the old and renamed over it, so a failed copy
// leaves the old one whole.
//
// Item states (AncilliaryItemInstalledState):
//   0 the application has no copy of the item, or its version cannot be read
//   1 not installed, its folder is missing or no folder, or installing failed
//   2 installed and current (the same version as the application's, or newer)
//   3 an older copy is installed, and nothing was changed
//   4 it was not installed and has just been installed
//   5 an older copy was installed and has just been replaced

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// The version an item's text declares; 0 when it declares none, or one
// that is not a whole number from 1 to 4294967295.
quint32 companionItemVersion(const QByteArray &contents);
// The version of the item file at `path` (0 when it is missing, too large
// to be an item or declares none).
quint32 companionItemVersionOfFile(const QString &path);

// Where items come from and go to. current() is the application's: the
// companion folder beside the executable, $XDG_DATA_HOME and $XDG_DATA_DIRS.
struct PFCompanionPlaces
{
    QString itemsFolder;
    QString dataHome;
    QStringList dataDirs;

    static PFCompanionPlaces current();
};
// Tests put the items and the data folders where they like; an empty
// itemsFolder goes back to the application's places.
void setCompanionPlaces(const PFCompanionPlaces &places);

// The state of the item `resourceName`.`resourceType` of the items folder,
// installed below `folderPath` of the user's data folder ("applications",
// "kio/servicemenus"); with `install`, it is installed or updated first.
// `description` names it in the log.
int AncilliaryItemInstalledState(const QString &resourceName, const QString &resourceType, const QString &folderPath,
                                 const QString &description, bool install);

// The file managers' actions, all of their files as one item: the state
// the least installed of them has (0, then 1, 3, 5, 4, 2).
int ContextualMenuPluginState(bool install);
// No desktop widget ships: always 0, as for a missing item.
int DashboardWidgetState(bool install);

// The user's answer to an offer, and the alerts that report the outcome.
// The application's are message boxes; tests answer for the user.
struct PFCompanionAlerts
{
    enum class Answer { Install, DontRemindAgain, NotNow };
    // The offer; the "don't remind" button only when `atLaunch`.
    std::function<Answer(bool atLaunch)> offer;
    // An informational alert with a title and a message, or a failure one.
    std::function<void(const QString &title, const QString &message, bool failed)> report;
    // The short pause before installing after the user said yes.
    std::function<void(int milliseconds)> pause;

    static PFCompanionAlerts messageBoxes();
};
void setCompanionAlerts(const PFCompanionAlerts &alerts);

// Installs or updates the actions and tells the user how that went; true
// when they are installed and current afterwards.
bool UserNeedsContextualMenuPlugin();
// Offers the actions when they are missing (at launch not again once the
// user said so: "dontAskContextualMenu") and updates an older copy without
// asking; true when they are installed and current afterwards.
bool DoContextualMenuSupportSuggestions(bool atLaunch);

inline const QString PFDontAskContextualMenuKey = QStringLiteral("dontAskContextualMenu");

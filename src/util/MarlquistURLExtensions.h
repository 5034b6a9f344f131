#pragma once

// Naming URLs for menus and lists, and handing them to other applications.

#include <QString>
#include <QUrl>

namespace MarlquistURLExtensions {

// A short name of the URL: its last path component without an extension of
// up to four characters, escapes replaced; a final "/index.html",
// "/index.htm" or "/index.php" is dropped first; the host when nothing
// follows it.
QString descriptiveName(const QUrl &url);

// Opens the URL with the desktop's default application for it. Only http,
// https, ftp, mailto and file URLs are handed out (anything else answers
// false): other schemes could run code or reach into this application's own
// data. When the desktop's default for a web URL is this application itself,
// the system's web browser (x-www-browser, sensible-browser) gets it instead,
// so the URL does not come back here. Answers whether it was handed over.
bool systemOpenExternally(const QUrl &url);

} // namespace MarlquistURLExtensions

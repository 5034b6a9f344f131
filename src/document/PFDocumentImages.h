#pragma once

// The named images of the document window: the entries table's header and
// state images, the link arrows and the toolbar's item images.

#include <QIcon>
#include <QString>

// The image named `name`: ":/images/<name>.png" when the bundle holds one,
// else the desktop theme's icon for the same purpose, else the style's
// standard icon for it, else a small drawing of our own. Never null for a
// name the window uses; a null icon for an unknown name. Made once per name.
QIcon PFDocumentImage(const QString &name);

/*
 * Swaps a tab's text label for an image and back. The saved text and the image live as dynamic
 * properties on the page widget, so they stay with the page when its index changes.
 */
#include "util/MQIconTabViewItem.h"

#include <QIcon>
#include <QPixmap>
#include <QTabWidget>
#include <QVariant>

namespace {
// Kept on the tab's page: the text label to give back and the image shown.
const char *const kTextProperty = "MQIconTabViewItemText";
const char *const kImageProperty = "MQIconTabViewItemImage";
} // namespace

void MQIconTabViewItem::setLabelImage(QTabWidget *tabs, int index, const QImage &image)
{
    QWidget *page = tabs ? tabs->widget(index) : nullptr;
    if (!page)
        return;
    const bool hadImage = page->property(kImageProperty).isValid();
    if (image.isNull()) {
        if (hadImage) {
            tabs->setTabText(index, page->property(kTextProperty).toString());
            tabs->setTabIcon(index, QIcon());
            // An invalid QVariant removes the property, so the next image saves the text afresh.
            page->setProperty(kTextProperty, QVariant());
            page->setProperty(kImageProperty, QVariant());
        }
        return;
    }
    // With an image already shown the tab's text is empty, and saving it would lose the label.
    if (!hadImage)
        page->setProperty(kTextProperty, tabs->tabText(index));
    page->setProperty(kImageProperty, image);
    tabs->setTabText(index, QString());
    tabs->setTabIcon(index, QIcon(QPixmap::fromImage(image)));
    // The icon size is shared by all tabs, so it is only enlarged: 16x16 with a 32x12 image
    // becomes 32x16.
    tabs->setIconSize(tabs->iconSize().expandedTo(image.size()));
}

QImage MQIconTabViewItem::labelImage(const QTabWidget *tabs, int index)
{
    const QWidget *page = tabs ? tabs->widget(index) : nullptr;
    return page ? page->property(kImageProperty).value<QImage>() : QImage();
}

#pragma once

#include <QImage>

class QTabWidget;

// A tab whose label is an image alone, shown at the image's size.
class MQIconTabViewItem
{
public:
    // Makes the label of tab `index` the image; a null image gives the tab
    // back the text label it had.
    static void setLabelImage(QTabWidget *tabs, int index, const QImage &image);
    static QImage labelImage(const QTabWidget *tabs, int index);
};

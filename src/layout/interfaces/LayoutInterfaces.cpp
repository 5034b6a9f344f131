/*
 * Default child-view lookup; its cross-cast needs QGraphicsItem complete, which the interface
 * header only forward-declares.
 */
#include "layout/interfaces/LayoutInterfaces.h"

#include <QGraphicsItem>

MQChildView *Element::elementChildView_p()
{
    return dynamic_cast<MQChildView *>(elementItem());
}

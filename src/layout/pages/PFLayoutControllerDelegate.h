#pragma once

// What the layout controller tells its document. The messages the
// controller sends only when the delegate answers them do nothing by
// default, so a delegate that does not care about one simply leaves it out;
// the others every document answers.

#include <QUrl>

class PFLayoutController;
class PFRootTable;
class PFSharedDataController;

class PFLayoutControllerDelegate
{
public:
    virtual ~PFLayoutControllerDelegate();

    // The document's store of shared bytes; null for none.
    virtual PFSharedDataController *sharedDataController() { return nullptr; }
    // A mouse-up in a text element of the root table at `index`.
    virtual void mouseClickInLayoutAtIndex(int index) { Q_UNUSED(index); }
    // The root table at `index` was edited.
    virtual void editedItemInLayoutAtIndex(int index) { Q_UNUSED(index); }
    virtual void layoutSelectionChanged(PFLayoutController *controller) { Q_UNUSED(controller); }
    virtual void didClickLinkURL(const QUrl &url) { Q_UNUSED(url); }
    // Pages changed since the last notice (coalesced through a 0.1 s timer).
    virtual void thumbnailsBecameDirty(PFLayoutController *controller) { Q_UNUSED(controller); }

    // Whether the entry whose body is the root table is selected.
    virtual bool isEntrySelectedForBodyTableObject(PFRootTable *table) = 0;
    // The root table's flow is active again at its display.
    virtual void activateEntryForBodyTableObject(PFRootTable *table) = 0;
    // An edit left the root table without active flow.
    virtual void deactivateEntryForBodyTableObject(PFRootTable *table) = 0;
    virtual void scrollDocumentViewToFirstSelectedEntry() = 0;
};

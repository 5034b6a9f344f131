#pragma once

// The top-level table of one entry in the layout: the table model made from
// the renderer's table when the rendered entry is inserted, plus the entry's
// page flags (starts on a new page; whether it did at its last layout),
// whether its backgrounds are drawn, its name, a cached plain text and a
// width cap at the page's content width. Its container is its layout
// controller. The class-level counters drive the layout progress panel: a
// re-layout that lasts longer than half a second opens the panel, and its
// indicator moves at most every tenth of a second.
//
// Archived (keyed) as "PFRootTable": the table's keys, then
// "startOnNewPage" and "name" (nil when unnamed).

#include "layout/table/PFTableContent.h"

#include <QString>

#include <memory>

class MQTableObject;
class PFLayoutClock;
class PFLayoutController;
class PFLayoutProgressPanel;
class PFPage;
class QUndoStack;

class PFRootTable : public PFTableContent
{
public:
    // The table of `rows` x `columns` empty cells; the saved flag takes the
    // start-on-new-page flag (off), no name, no cached text.
    PFRootTable(int numberOfColumns, int numberOfRaws, Container *container);
    ~PFRootTable() override;

    // A root table from the renderer's table: its content and column widths
    // set up, starting on a new page, drawing backgrounds.
    static std::shared_ptr<PFRootTable> makeTableFromTableObject(const MQTableObject &tableObject,
                                                                 Container *container);

    // Flags and name.
    void setStartOnNewPage(bool flag) { startOnNewPage_m = flag; }
    bool rootTableStartsOnNewPage() const { return startOnNewPage_m; }
    void setSaveStartOnNewPage(bool flag) { savedStartOnNewPage_m = flag; }
    bool savedStartOnNewPage() const { return savedStartOnNewPage_m; }
    void saveTheStateOfStartOnNewPage() { savedStartOnNewPage_m = startOnNewPage_m; }
    void setSuppressBackgrounds(bool flag) { suppressBackgrounds_m = flag; }
    bool suppressBackgrounds() const { return suppressBackgrounds_m; }
    // Null for none.
    void setName(const QString &name) { name_m = name; }
    // The name; the localised placeholder name ("Give me a NAME") when it
    // is unset or empty.
    QString name() const;
    // The name as stored (null when unset).
    QString storedName() const { return name_m; }

    // Layout.
    PFLayoutController *layoutController() const;
    PFLayoutController *layoutController_p() const override;
    QUndoStack *undoManager() const;
    void displayContent_p() override;
    // The table width capped at the content area's width (and cached).
    float tableWidth() override;
    // A top-level cell asking for 100 percent counts as having no width.
    float actualDesiredWidthforCell(PFCellData *cell, int columnNumberOfCell) override;
    void setupActiveStateOfColumnsFor(int kind) override;
    void startDisplayOfTable() override;
    // The page holding the first slice; null when none.
    PFPage *firstPageOfRootTable() const;

    // Text: the plain text with white space collapsed, cached until the
    // next edit.
    QString contentString_p() const override;
    void clearContentString() { contentString_m.clear(); }

    // Copies: the flags both set from this table's start-on-new-page flag,
    // the name as stored (an unset one stays unset).
    std::unique_ptr<PFTableContent> copyTable() const override;
    PFRootTable *asRootTable() override { return this; }
    std::unique_ptr<PFRootTable> copyRootTable() const;

    // Archive.
    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;
    void encodeWithCoder(kit::KeyedArchiver &coder) const override;
    bool decodeWithCoder(kit::KeyedUnarchiver &coder) override;
    static void registerArchiveClasses();
    // The root table archived as the root object of `data`; null (and the
    // reason) when anything in it is wrong.
    static std::shared_ptr<PFRootTable> rootTableFromArchive(const QByteArray &data, QString *error = nullptr);
    QByteArray archivedData() const;

    // Layout progress (class-level, main thread).
    static void setLengthOfTextToBeLaid(int length);
    // While a root table is laid out: the length of its text, counted the
    // first time it is asked for (the panel's maximum when it opens).
    static int lengthOfTextToBeLaid();
    static void setTotalTextLaid(int total);
    static int totalTextLaid();
    static void addToTotalTextLaid(int characters);
    static void resetLayoutTime();
    static double layoutBeginTime();
    static bool initiatedProgressIndicator();
    static void setInitiatedProgressIndicator(bool flag);
    // The panel and the clock the rules use; null panel: none (nothing is
    // shown); null clock: the system's.
    static void setProgressPanel(PFLayoutProgressPanel *panel);
    static PFLayoutProgressPanel *progressPanel();
    static void setLayoutClock(PFLayoutClock *clock);
    static PFLayoutClock &layoutClock();
    // Closes the panel when the layout opened it (the end of a re-layout).
    static void endProgressIfInitiated(const void *sender);

protected:
    // For decoding and copies.
    PFRootTable();

private:
    bool startOnNewPage_m = false;
    bool suppressBackgrounds_m = false;
    QString name_m;
    bool savedStartOnNewPage_m = false;
    mutable QString contentString_m;
};

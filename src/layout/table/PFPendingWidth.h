#pragma once

// A maximum width worked out only when it is first asked for. The widths of
// a cell, of a column and of a nested table are set up from the bottom as a
// table is built, but most tables' column widths never read them (a table
// whose width is given, one column of it open, takes that width whatever
// its content's widest line): measuring every text's widest line up front
// would shape it for nothing. A pending width takes what it depends on when
// it is made (the figures known then, the texts as they stood, the pending
// widths below it), so it answers what working it out then would have
// answered, whatever has changed since; once worked out it keeps the answer
// and lets go of the rest.

#include <memory>

class PFPendingWidth
{
public:
    virtual ~PFPendingWidth() = default;

    // Whether a text's maximum may be left pending: on, unless a comparison
    // turns it off to have every maximum measured as its cell is set up
    // (the layout must come out the same either way).
    static bool mayWait() { return mayWait_s; }
    static void setMayWait(bool mayWait) { mayWait_s = mayWait; }

    float value()
    {
        if (!known_m) {
            value_m = compute();
            known_m = true;
            forget();
        }
        return value_m;
    }

protected:
    virtual float compute() = 0;
    // Called once the value is known: what compute needed can go.
    virtual void forget() {}

private:
    static inline bool mayWait_s = true;
    float value_m = 0.0f;
    bool known_m = false;
};

using PFPendingWidthRef = std::shared_ptr<PFPendingWidth>;

// A width known now, or one still pending.
struct PFWidthFigure
{
    float known = 0.0f;
    PFPendingWidthRef pending;

    float value() const { return pending ? pending->value() : known; }
};

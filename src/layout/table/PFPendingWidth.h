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

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

// What a cell makes of its contents' maxima, with the figures the cell had
// when they were taken: the largest, rounded up, the cell's points width in
// its place when that lies between the two, no less than the minimum, and
// the padding and border on both sides.
struct PFCellMaximumRule
{
    double minimum = 0.0;
    float allowance = 0.0f;
    int autoSize = 0;
    int widthType = 0;
    float desiredWidth = 0.0f;

    // `largest` is the largest of the contents' maxima, each rounded up
    // (0 for none).
    float cellMaximum(double largest) const
    {
        double maximum = largest;
        if (autoSize == 0 && widthType == 1 && desiredWidth > minimum && desiredWidth < maximum)
            maximum = desiredWidth;
        if (maximum < minimum)
            maximum = minimum;
        return float(maximum + 2.0 * allowance);
    }
    // The cell's maximum when its one content's maximum is `content`.
    float cellMaximumOfOne(float content) const { return cellMaximum(std::max(0.0, std::ceil(double(content)))); }
};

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
            const float computed = compute();
            value_m = hasCellRule_m ? cellRule_m.cellMaximumOfOne(computed) : computed;
            known_m = true;
            forget();
        }
        return value_m;
    }

    // Makes this the maximum of a cell whose one content this is the
    // maximum of: the cell's rule is applied to what is worked out, so that
    // the cell holds this pending width rather than one of its own around
    // it. Only for a pending width nothing else holds and that is not known
    // yet (what else held it would read the cell's figure).
    void becomeCellMaximum(const PFCellMaximumRule &rule)
    {
        Q_ASSERT(!known_m && !hasCellRule_m);
        cellRule_m = rule;
        hasCellRule_m = true;
    }

    // Whether the value has been worked out.
    bool isKnown() const { return known_m; }

protected:
    virtual float compute() = 0;
    // Called once the value is known: what compute needed can go.
    virtual void forget() {}

private:
    static inline bool mayWait_s = true;
    float value_m = 0.0f;
    bool known_m = false;
    bool hasCellRule_m = false;
    PFCellMaximumRule cellRule_m;
};

using PFPendingWidthRef = std::shared_ptr<PFPendingWidth>;

// A width known now, or one still pending; a pending one no less than
// `floor` (a column's maximum is no less than its minimum).
struct PFWidthFigure
{
    PFWidthFigure() = default;
    PFWidthFigure(float known, PFPendingWidthRef pending = {},
                  float floor = -std::numeric_limits<float>::infinity())
        : known(known), floor(floor), pending(std::move(pending))
    {
    }

    float known = 0.0f;
    float floor = -std::numeric_limits<float>::infinity();
    PFPendingWidthRef pending;

    bool hasFloor() const { return floor != -std::numeric_limits<float>::infinity(); }
    float value() const
    {
        if (!pending)
            return known;
        const float worked = pending->value();
        return worked < floor ? floor : worked;
    }
};

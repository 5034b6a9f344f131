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

#include <QVarLengthArray>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

// What a cell makes of its contents' maxima, with the figures the cell had
// when they were taken: the largest, rounded up, the cell's points width in
// its place when that lies between the two, no less than the minimum, and
// the padding and border on both sides.
class PFPendingWidth;

struct PFCellMaximumRule
{
    // The largest of the contents' minima, each rounded up; worked out by
    // `pendingMinimum` when that is set.
    double minimum = 0.0;
    std::shared_ptr<PFPendingWidth> pendingMinimum;
    float allowance = 0.0f;
    int autoSize = 0;
    int widthType = 0;
    float desiredWidth = 0.0f;

    inline double minimumValue() const;
    // `largest` is the largest of the contents' maxima, each rounded up
    // (0 for none).
    float cellMaximum(double largest) const
    {
        const double least = minimumValue();
        double maximum = largest;
        if (autoSize == 0 && widthType == 1 && desiredWidth > least && desiredWidth < maximum)
            maximum = desiredWidth;
        if (maximum < least)
            maximum = least;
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
            value_m = finish(compute());
            known_m = true;
            forget();
        }
        return value_m;
    }

    // Whether the value has been worked out.
    bool isKnown() const { return known_m; }

protected:
    virtual float compute() = 0;
    // The value made of what compute answers.
    virtual float finish(float computed) { return computed; }
    // Called once the value is known: what compute needed can go.
    virtual void forget() {}

private:
    static inline bool mayWait_s = true;
    float value_m = 0.0f;
    bool known_m = false;
};

// A pending maximum, which may become a cell's.
class PFPendingMaximum : public PFPendingWidth
{
public:
    // Makes this the maximum of a cell whose one content this is the
    // maximum of: the cell's rule is applied to what is worked out, so that
    // the cell holds this pending width rather than one of its own around
    // it. Only for a pending width nothing else holds and that is not known
    // yet (what else held it would read the cell's figure).
    void becomeCellMaximum(const PFCellMaximumRule &rule)
    {
        Q_ASSERT(!isKnown() && !hasCellRule_m);
        cellRule_m = rule;
        hasCellRule_m = true;
    }

protected:
    float finish(float computed) override
    {
        if (!hasCellRule_m)
            return computed;
        const float maximum = cellRule_m.cellMaximumOfOne(computed);
        cellRule_m = PFCellMaximumRule();
        return maximum;
    }

private:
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
                  float floor = -std::numeric_limits<float>::infinity(), PFPendingWidthRef pendingFloor = {})
        : known(known), floor(floor), pending(std::move(pending)), pendingFloor(std::move(pendingFloor))
    {
    }

    float known = 0.0f;
    float floor = -std::numeric_limits<float>::infinity();
    PFPendingWidthRef pending;
    // When set, the floor (`floor` is not): a column's minimum still
    // pending, rounded up.
    PFPendingWidthRef pendingFloor;

    bool hasFloor() const { return pendingFloor || floor != -std::numeric_limits<float>::infinity(); }
    float value() const
    {
        if (!pending)
            return known;
        const float worked = pending->value();
        const float least = pendingFloor ? std::ceil(pendingFloor->value()) : floor;
        return worked < least ? least : worked;
    }
};

// A minimum width known now, or one still pending between two bounds. A
// minimum decides a column's width only where it comes near the width the
// column gets; mostly it is far below, and the widest word of a text need
// not be measured to know that: an upper bound, found without setting the
// text, tells. The value, worked out when it is first read, is what working
// it out at once would have given (the pending widths take the texts as
// they stood).
struct PFMinimumFigure
{
    // When set, the value is `pending`'s rounded up, plus twice `allowance`
    // (a cell's padding and border around its contents' minimum); its
    // readers round a text's or a table's minimum up anyway.
    PFPendingWidthRef pending;
    float known = 0.0f;
    float allowance = 0.0f;
    float lower = 0.0f;   // no more than the value
    float upper = 0.0f;   // no less than the value

    static PFMinimumFigure of(float value) { return {{}, value, 0.0f, value, value}; }
    bool isPending() const { return bool(pending); }
    inline float value() const;
};

inline double PFCellMaximumRule::minimumValue() const
{
    return pendingMinimum ? std::ceil(double(pendingMinimum->value())) : minimum;
}

inline float PFMinimumFigure::value() const
{
    return pending ? float(std::ceil(double(pending->value())) + 2.0 * double(allowance)) : known;
}

// The minimum of a cell's contents left pending: the largest of their
// minima, each rounded up (0 for none).
class PFPendingContentsMinimum final : public PFPendingWidth
{
public:
    using Minima = QVarLengthArray<PFMinimumFigure, 2>;
    explicit PFPendingContentsMinimum(Minima minima) : minima_m(std::move(minima)) {}

    // The largest of `minima`, each rounded up.
    template <typename Figures>
    static double largestOf(const Figures &minima)
    {
        double largest = 0.0;
        for (const PFMinimumFigure &figure : minima)
            largest = std::max(largest, std::ceil(double(figure.value())));
        return largest;
    }

protected:
    float compute() override { return float(largestOf(minima_m)); }
    void forget() override { minima_m.clear(); }

private:
    Minima minima_m;
};

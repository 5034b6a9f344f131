#pragma once

// The width figures of one table column: maximum, minimum, percent, desired
// width and the computed width (value), each PFLayout::Unset_k when there is
// no figure yet, and whether the column is shown. The value also carries two
// marks: columnInactive_k for a column switched off (kept by zeroContent and
// by setValue) and markedColumn_k for a column pinned while spanning cells
// share out their widths (setValue may overwrite it).

#include "kit/archive/Archivable.h"
#include "layout/table/PFPendingWidth.h"

#include <QString>

#include <cmath>
#include <memory>

class PFColumnWidthData : public kit::Archivable
{
public:
    static constexpr int columnInactive_k = -2001;
    static constexpr float markedColumn_k = 10000001.0f;

    // Active, every figure unset.
    PFColumnWidthData();
    static std::shared_ptr<PFColumnWidthData> makeBlankColumnWidthData();

    // Maximum, minimum, desired width and percent unset; the value unset
    // unless the column is switched off.
    void zeroContent();
    void setMaiximunToMinimumIfSmaller();
    void setValueToMinimum() { setValue(minimum()); }
    void setValueToMaximum() { setValue(maximum()); }
    void setValueToDesired() { setValue(desiredWidth_m); }
    void setColumnToInactive();
    // A switched-off column gets an unset value again.
    void activateColumn();

    // Takes the value, rounded up, only over an unset or marked value.
    void setValue(float value);
    float value() const { return value_m; }
    // Stores the value rounded up.
    void setMinimum(float minimum);
    // Worked out first when it is pending.
    float minimum() const
    {
        if (minimumPending())
            resolveMinimum();
        return minimum_m;
    }
    // A minimum worked out when first read: `minimum`, a whole number of
    // points (without allowance, or one pending width's rounded-up answer).
    void setPendingMinimum(PFMinimumFigure minimum);
    bool minimumIsPending() const { return minimumPending(); }
    // The minimum when known, else what a pending one is no less / no more
    // than.
    float minimumLowerBound() const { return minimumPending() ? pendingMinima_m->minimum.lower : minimum_m; }
    float minimumUpperBound() const { return minimumPending() ? pendingMinima_m->minimum.upper : minimum_m; }
    // Whether the minimum is more than / at least `width`, worked out only
    // when its bounds do not tell.
    bool minimumExceeds(double width) const
    {
        if (double(minimumLowerBound()) > width)
            return true;
        if (!(double(minimumUpperBound()) > width))
            return false;
        return double(minimum()) > width;
    }
    bool minimumReaches(double width) const
    {
        if (double(minimumLowerBound()) >= width)
            return true;
        if (double(minimumUpperBound()) < width)
            return false;
        return double(minimum()) >= width;
    }
    // The minimum as it stands, pending or not, without working it out.
    PFMinimumFigure minimumFigure() const
    {
        return minimumPending() ? pendingMinima_m->minimum : PFMinimumFigure::of(minimum_m);
    }
    void setMaximum(float maximum)
    {
        pendingMaximum_m.reset();
        maximum_m = maximum;
    }
    // Worked out first when it is pending.
    float maximum() const
    {
        if (pendingMaximum_m)
            resolveMaximum();
        return maximum_m;
    }
    // A maximum worked out when first read, no less than `floor` (the
    // minimum it was made with, which may be pending itself).
    void setPendingMaximum(PFPendingWidthRef pending, const PFMinimumFigure &floor);
    void setPendingMaximum(PFPendingWidthRef pending, float floor)
    {
        setPendingMaximum(std::move(pending), PFMinimumFigure::of(floor));
    }
    bool maximumIsPending() const { return bool(pendingMaximum_m); }
    // The maximum when known, else the figure a pending one is no less than.
    float maximumLowerBound() const
    {
        if (!pendingMaximum_m)
            return maximum_m;
        PFPendingWidth *floor = floorMinimum();
        return floor ? std::ceil(floor->value()) : pendingFloor_m;
    }
    // Whether maximumLowerBound() is more than 0, its floor worked out only
    // when its bounds do not tell.
    bool maximumLowerBoundIsPositive() const
    {
        if (pendingMaximum_m && floorMinimum() && pendingFloor_m > 0.0f)
            return true;
        return maximumLowerBound() > 0.0f;
    }
    // The maximum as it stands, pending or not, without working it out.
    PFWidthFigure maximumFigure() const
    {
        return pendingMaximum_m ? PFWidthFigure{0.0f, pendingMaximum_m, pendingFloor_m,
                                                pendingMinima_m ? pendingMinima_m->floorMinimum : nullptr}
                                : PFWidthFigure{maximum_m};
    }
    void setPercent(float percent) { percent_m = percent; }
    float percent() const { return percent_m; }
    void setDesired(float desired) { desiredWidth_m = desired; }
    float desired() const { return desiredWidth_m; }

    // 1 shown, 0 not; the table stores -1 while it works out which columns
    // are shown, which reads as not active.
    void setActiveState(bool active) { activeState_m = active ? 1 : 0; }
    bool activeState() const { return activeState_m > 0; }
    void setActiveStateWithInt(int state) { activeState_m = state; }
    int activeStateWithInt() const { return activeState_m; }
    // Also true for a switched-off or marked column.
    bool columnHasValue() const;

    // A copy through the setters: minimum and value rounded up, any non-zero
    // state active.
    std::shared_ptr<PFColumnWidthData> copy() const;

    QString description() const;

    // Keyed archive: "maximum", "minimum", "percent", "desiredWidth",
    // "value" (floats as stored) and "activeState" (a bool). Decoding reads
    // the fields as they are, except that a missing float reads unset and
    // a figure that is not finite fails the record.
    QString archiveClassName() const override;
    void encodeWithCoder(kit::KeyedArchiver &coder) const override;
    bool decodeWithCoder(kit::KeyedUnarchiver &coder) override;

private:
    // For the unarchiver, which fills every field from the archive.
    struct ForDecoding {};
    explicit PFColumnWidthData(ForDecoding);
    friend class PFTableContent;

    void resolveMaximum() const;
    void resolveMinimum() const;

    // What a column with a pending minimum holds besides, apart (most
    // records never have one; the records of a table are walked often):
    // the floor of a pending maximum when that is a column's minimum still
    // pending, rounded up (pendingFloor_m is then its lower bound), and the
    // pending minimum itself (minimum_m is then not the minimum).
    struct PendingMinima
    {
        PFPendingWidthRef floorMinimum;
        PFMinimumFigure minimum;
    };
    bool minimumPending() const { return pendingMinima_m && pendingMinima_m->minimum.pending; }
    PFPendingWidth *floorMinimum() const
    {
        return pendingMinima_m ? pendingMinima_m->floorMinimum.get() : nullptr;
    }
    PendingMinima &pendingMinima() const
    {
        if (!pendingMinima_m)
            pendingMinima_m = std::make_unique<PendingMinima>();
        return *pendingMinima_m;
    }
    // Lets go of the pending minimum, and of the record apart once it holds
    // nothing.
    void forgetPendingMinimum() const;

    mutable PFPendingWidthRef pendingMaximum_m;
    // (A record copied copies what it holds apart.)
    struct PendingMinimaPointer : std::unique_ptr<PendingMinima>
    {
        PendingMinimaPointer() = default;
        PendingMinimaPointer(const PendingMinimaPointer &other)
            : std::unique_ptr<PendingMinima>(other ? std::make_unique<PendingMinima>(*other) : nullptr)
        {
        }
        PendingMinimaPointer &operator=(const PendingMinimaPointer &other)
        {
            if (this != &other)
                reset(other ? new PendingMinima(*other) : nullptr);
            return *this;
        }
        PendingMinimaPointer &operator=(std::unique_ptr<PendingMinima> &&other)
        {
            std::unique_ptr<PendingMinima>::operator=(std::move(other));
            return *this;
        }
    };
    mutable PendingMinimaPointer pendingMinima_m;
    mutable float maximum_m = 0.0f;
    float pendingFloor_m = 0.0f;
    mutable float minimum_m = 0.0f;
    float percent_m = 0.0f;
    float desiredWidth_m = 0.0f;
    float value_m = 0.0f;
    int activeState_m = 0;
};

using PFColumnWidthDataRef = std::shared_ptr<PFColumnWidthData>;

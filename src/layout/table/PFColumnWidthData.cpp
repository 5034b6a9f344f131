/*
 * Holds the width figures of one table column and puts off working out a maximum or minimum until
 * it is first read. Setting a pending figure leaves the plain field unset; the getter then calls
 * resolveMaximum or resolveMinimum, which store a plain number and let go of the pending width.
 * These run from const getters on mutable fields, so reading a record can change it. The floor of
 * a pending maximum shares a record held apart with the pending minimum, and dropping one must
 * leave the other.
 */
#include "layout/table/PFColumnWidthData.h"

#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"
#include "layout/interfaces/LayoutInterfaces.h"

#include <cmath>
#include <utility>

using PFLayout::Unset_k;

namespace {

const QString kKeyMaximum = QStringLiteral("maximum");
const QString kKeyMinimum = QStringLiteral("minimum");
const QString kKeyPercent = QStringLiteral("percent");
const QString kKeyDesiredWidth = QStringLiteral("desiredWidth");
const QString kKeyValue = QStringLiteral("value");
const QString kKeyActiveState = QStringLiteral("activeState");

} // namespace

PFColumnWidthData::PFColumnWidthData()
    : maximum_m(Unset_k), minimum_m(Unset_k), percent_m(Unset_k), desiredWidth_m(Unset_k), value_m(Unset_k)
{
    zeroContent();
    setActiveState(true);
}

// Leaves each figure at 0 rather than unset and the column not shown, until decodeWithCoder fills
// the record.
PFColumnWidthData::PFColumnWidthData(ForDecoding)
{
}

std::shared_ptr<PFColumnWidthData> PFColumnWidthData::makeBlankColumnWidthData()
{
    return std::make_shared<PFColumnWidthData>();
}

void PFColumnWidthData::zeroContent()
{
    pendingMaximum_m.reset();
    pendingMinima_m.reset();
    maximum_m = Unset_k;
    minimum_m = Unset_k;
    desiredWidth_m = Unset_k;
    percent_m = Unset_k;
    if (value_m != float(columnInactive_k))
        value_m = Unset_k;
}

void PFColumnWidthData::setMaiximunToMinimumIfSmaller()
{
    // A pending maximum is no less than the minimum it was made with (the
    // very minimum pending still, or one no more than it).
    if (pendingMaximum_m) {
        if (floorMinimum() && minimumPending() && floorMinimum() == pendingMinima_m->minimum.pending.get())
            return;
        if (!(maximumLowerBound() < minimum()))
            return;
    } else if (!(maximum_m < minimumUpperBound())) {
        // No less than the minimum's bound, so no less than the minimum.
        return;
    }
    // The bounds left it open, so both are worked out. With a maximum of 40 and a minimum bounded
    // by 30 and 50, a minimum of 45 raises the maximum to 45.
    if (maximum() < minimum())
        maximum_m = minimum();
}

void PFColumnWidthData::setPendingMaximum(PFPendingWidthRef pending, const PFMinimumFigure &floor)
{
    pendingMaximum_m = std::move(pending);
    // Without a pending floor, the comma expression below drops the old floor, then tests for a
    // pending minimum: the record apart goes only when it holds neither.
    if (floor.pending)
        pendingMinima().floorMinimum = floor.pending;
    else if (pendingMinima_m && !(pendingMinima_m->floorMinimum = nullptr, pendingMinima_m->minimum.pending))
        pendingMinima_m.reset();
    pendingFloor_m = floor.pending ? floor.lower : floor.known;
    maximum_m = Unset_k;
}

void PFColumnWidthData::resolveMaximum() const
{
    const PFPendingWidthRef pending = std::move(pendingMaximum_m);
    pendingMaximum_m.reset();
    const float worked = pending->value();
    PFPendingWidth *floorMinimum = this->floorMinimum();
    // A pending floor is rounded up, the worked width is not: 62.5 over a floor of 50 stays 62.5,
    // but a pending floor of 70.2 lifts it to 71.
    const float floor = floorMinimum ? std::ceil(floorMinimum->value()) : pendingFloor_m;
    maximum_m = worked < floor ? floor : worked;
}

void PFColumnWidthData::setPendingMinimum(PFMinimumFigure minimum)
{
    if (minimum.pending)
        pendingMinima().minimum = std::move(minimum);
    else
        forgetPendingMinimum();
    minimum_m = Unset_k;
}

void PFColumnWidthData::forgetPendingMinimum() const
{
    if (!pendingMinima_m)
        return;
    pendingMinima_m->minimum = PFMinimumFigure();
    if (!pendingMinima_m->floorMinimum)
        pendingMinima_m.reset();
}

// Needs a pending minimum, as pendingMinima_m is read without a test. The figure is moved out
// first, since forgetPendingMinimum may free the record that held it.
void PFColumnWidthData::resolveMinimum() const
{
    const PFMinimumFigure pending = std::exchange(pendingMinima_m->minimum, PFMinimumFigure());
    forgetPendingMinimum();
    minimum_m = std::ceil(pending.value());
}

void PFColumnWidthData::setColumnToInactive()
{
    // Written directly, because setValue would refuse it over a computed value.
    value_m = float(columnInactive_k);
}

void PFColumnWidthData::activateColumn()
{
    if (value_m == float(columnInactive_k))
        value_m = Unset_k;
}

void PFColumnWidthData::setValue(float value)
{
    // The first figure wins: 81.2 over an unset value is stored as 82, and a later 90 is ignored
    // until zeroContent clears it.
    if (value_m == Unset_k || value_m == markedColumn_k)
        value_m = std::ceil(value);
}

void PFColumnWidthData::setMinimum(float minimum)
{
    forgetPendingMinimum();
    minimum_m = std::ceil(minimum);
}

bool PFColumnWidthData::columnHasValue() const
{
    return value_m != Unset_k;
}

std::shared_ptr<PFColumnWidthData> PFColumnWidthData::copy() const
{
    auto copy = std::make_shared<PFColumnWidthData>();
    // The copy shares the pending maximum, which is not worked out here; setMinimum below leaves
    // its floor in place.
    if (pendingMaximum_m)
        copy->setPendingMaximum(pendingMaximum_m, PFMinimumFigure{pendingMinima_m ? pendingMinima_m->floorMinimum : nullptr, pendingFloor_m, 0.0f,
                                                                  pendingFloor_m, pendingFloor_m});
    else
        copy->setMaximum(maximum_m);
    copy->setMinimum(minimum());
    copy->setValue(value_m);
    copy->setPercent(percent_m);
    copy->setDesired(desiredWidth_m);
    copy->setActiveState(activeState_m != 0);
    return copy;
}

QString PFColumnWidthData::description() const
{
    return QStringLiteral("<0x%1>    des:%2, max:%3, min:%4, %:%5, value:%6, activeState:%7")
        .arg(quintptr(this), 0, 16)
        .arg(double(desiredWidth_m), 0, 'f', 6)
        .arg(double(maximum()), 0, 'f', 6)
        .arg(double(minimum()), 0, 'f', 6)
        .arg(double(percent_m), 0, 'f', 6)
        .arg(double(value_m), 0, 'f', 6)
        .arg(activeState_m);
}

QString PFColumnWidthData::archiveClassName() const
{
    return QStringLiteral("PFColumnWidthData");
}

// Pending figures are worked out here, so the archive holds plain numbers. A state of -1 is
// written as true.
void PFColumnWidthData::encodeWithCoder(kit::KeyedArchiver &coder) const
{
    coder.encodeFloat(maximum(), kKeyMaximum);
    coder.encodeFloat(minimum(), kKeyMinimum);
    coder.encodeFloat(percent_m, kKeyPercent);
    coder.encodeFloat(desiredWidth_m, kKeyDesiredWidth);
    coder.encodeFloat(value_m, kKeyValue);
    coder.encodeBool(activeState_m != 0, kKeyActiveState);
}

bool PFColumnWidthData::decodeWithCoder(kit::KeyedUnarchiver &coder)
{
    // A missing figure reads unset, as in a blank record: read as 0 it would
    // be taken for a real width of 0 points.
    auto figure = [&coder](const QString &key) {
        return coder.containsValueForKey(key) ? coder.decodeFloatForKey(key) : Unset_k;
    };
    const float maximum = figure(kKeyMaximum);
    const float minimum = figure(kKeyMinimum);
    const float percent = figure(kKeyPercent);
    const float desired = figure(kKeyDesiredWidth);
    const float value = figure(kKeyValue);
    for (float read : {maximum, minimum, percent, desired, value}) {
        if (!std::isfinite(read)) {
            coder.failWithError(QStringLiteral("PFColumnWidthData: a width is not a finite number"));
            return false;
        }
    }
    // Nothing was written before the checks passed, so a refused record keeps its figures. Pending
    // widths must go, or the getters would replace what was read.
    pendingMaximum_m.reset();
    pendingMinima_m.reset();
    maximum_m = maximum;
    minimum_m = minimum;
    percent_m = percent;
    desiredWidth_m = desired;
    value_m = value;
    activeState_m = coder.decodeBoolForKey(kKeyActiveState) ? 1 : 0;
    return true;
}

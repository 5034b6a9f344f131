#include "dom/html/HTMLAttributes.h"

#include <QHash>

HTMLAttributes::HTMLAttributes(std::initializer_list<HTMLAttribute> list)
{
    for (const HTMLAttribute &attribute : list)
        insert(attribute.name, attribute.value);
}

namespace {

// The names of one long list by position. A list's buffer identifies it:
// while the buffer is shared nobody changes it, and its one owner changes it
// only through insert, which keeps this index up to date, so the same buffer
// of the same length holds the same names.
struct LongListIndex
{
    const void *buffer = nullptr;
    qsizetype size = -1;
    QHash<QString, qsizetype> positions;
};

thread_local LongListIndex tIndex;

} // namespace

qsizetype HTMLAttributes::indexOf(QStringView name) const
{
    for (qsizetype i = 0; i < mList.size(); ++i) {
        if (mList.at(i).name == name)
            return i;
    }
    return -1;
}

QString HTMLAttributes::value(QStringView name) const
{
    const qsizetype index = indexOf(name);
    return index >= 0 ? mList.at(index).value : QString();
}

bool HTMLAttributes::insert(const QString &name, const QString &value)
{
    if (mList.size() <= kIndexedCount) {
        if (indexOf(name) >= 0)
            return false;
        mList.append(HTMLAttribute{name, value});
        return true;
    }
    LongListIndex &index = tIndex;
    if (index.buffer != mList.constData() || index.size != mList.size()) {
        index.positions.clear();
        index.positions.reserve(mList.size() * 2);
        for (qsizetype i = 0; i < mList.size(); ++i)
            index.positions.insert(mList.at(i).name, i);   // the first of a name stays
    }
    if (index.positions.contains(name)) {
        index.buffer = mList.constData();
        index.size = mList.size();
        return false;
    }
    mList.append(HTMLAttribute{name, value});
    index.positions.insert(name, mList.size() - 1);
    index.buffer = mList.constData();
    index.size = mList.size();
    return true;
}

QString HTMLAttributes::URLStringForHTMLAttributeKey(QStringView name) const
{
    const qsizetype index = indexOf(name);
    if (index < 0)
        return QString();
    const QString &value = mList.at(index).value;
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i).unicode() > 32) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return QString();
    bool dropped = false;
    for (qsizetype i = first + 1; i < last; ++i) {
        if (value.at(i).unicode() < 32) {
            dropped = true;
            break;
        }
    }
    if (!dropped && first == 0 && last == value.size() - 1)
        return value;
    QString cleaned;
    cleaned.reserve(last - first + 1);
    for (qsizetype i = first; i <= last; ++i) {
        const QChar c = value.at(i);
        if (i == first || i == last || c.unicode() >= 32)
            cleaned.append(c);
    }
    return cleaned;
}

QString HTMLAttributes::description() const
{
    QString text = QStringLiteral("{");
    for (qsizetype i = 0; i < mList.size(); ++i) {
        if (i > 0)
            text += QStringLiteral(", ");
        text += mList.at(i).name;
        if (!mList.at(i).value.isNull())
            text += QStringLiteral("=\"") + mList.at(i).value + QLatin1Char('"');
    }
    text += QLatin1Char('}');
    return text;
}

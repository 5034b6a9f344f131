/*
 * Converts events to framed binary property lists and back. Sending builds a dictionary of class,
 * ID and parameters, serialises it and puts the length in front; receiving takes the bytes after
 * that length and checks size, format, types and codes before it returns an event. Both directions
 * share the three dictionary keys and the code/text conversions, so a change to either alters the
 * wire format. Failures show in the return value, with a reason in the optional error string.
 */
#include "kit/events/AppleEvent.h"

#include "kit/plist/PropertyList.h"

#include <QtEndian>

namespace kit {

namespace {

const QString kClassKey = QStringLiteral("class");
const QString kIDKey = QStringLiteral("id");
const QString kParametersKey = QStringLiteral("parameters");

} // namespace

// Goes from the highest byte down, so 0x44697255 gives "DirU". A zero byte still becomes a
// character, which keeps the text four characters long.
QString fourCharCodeText(FourCharCode code)
{
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text.append(QChar(ushort((code >> shift) & 0xff)));
    return text;
}

std::optional<FourCharCode> fourCharCodeFromText(const QString &text)
{
    if (text.size() != 4)
        return std::nullopt;
    FourCharCode code = 0;
    for (QChar c : text) {
        // A larger value would spill over the bytes already shifted up by the OR below.
        if (c.unicode() > 0xff)
            return std::nullopt;
        code = (code << 8) | c.unicode();
    }
    return code;
}

QVariant AppleEvent::parameter(FourCharCode key) const
{
    return mParameters.value(fourCharCodeText(key));
}

void AppleEvent::setParameter(FourCharCode key, const QVariant &value)
{
    // Setting a key again replaces its value. Whether the value fits a property list shows only in
    // message().
    mParameters.insert(fourCharCodeText(key), value);
}

QByteArray AppleEvent::message(QString *error) const
{
    QVariantMap root;
    root.insert(kClassKey, fourCharCodeText(mClass));
    root.insert(kIDKey, fourCharCodeText(mID));
    root.insert(kParametersKey, mParameters);
    QString reason;
    const QByteArray payload = PropertyList::write(root, PropertyList::Format::Binary, &reason);
    if (payload.isEmpty()) {
        if (error)
            *error = QStringLiteral("the event's parameters are no property list: %1").arg(reason);
        return {};
    }
    // fromPayload() and the listener apply the same limit, so an oversized event fails here,
    // before anything is sent.
    if (payload.size() > kMaxMessageBytes) {
        if (error)
            *error = QStringLiteral("the event is %1 bytes, more than %2").arg(payload.size()).arg(kMaxMessageBytes);
        return {};
    }
    // Room for the length, overwritten next: a payload of 300 bytes gets the prefix 00 00 01 2C
    // and makes 304 bytes in all.
    QByteArray framed(kHeaderBytes, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), framed.data());
    framed.append(payload);
    return framed;
}

quint32 AppleEvent::payloadLength(const char header[kHeaderBytes])
{
    return qFromBigEndian<quint32>(header);
}

std::optional<AppleEvent> AppleEvent::fromPayload(const QByteArray &payload, QString *error)
{
    auto refuse = [error](const QString &reason) -> std::optional<AppleEvent> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    if (payload.size() > kMaxMessageBytes)
        return refuse(QStringLiteral("message larger than %1 bytes").arg(kMaxMessageBytes));
    // Only the binary form: the reader would take XML and the old ASCII form too.
    if (!payload.startsWith("bplist00"))
        return refuse(QStringLiteral("message is no binary property list"));
    QString reason;
    const QVariant root = PropertyList::read(payload, &reason);
    if (!root.isValid())
        return refuse(QStringLiteral("unreadable property list: %1").arg(reason));
    // Types are compared exactly because QVariant converts freely: toMap() on another type would
    // give an empty map and hide the error.
    if (root.typeId() != QMetaType::QVariantMap)
        return refuse(QStringLiteral("message is no dictionary"));
    const QVariantMap map = root.toMap();
    const QVariant classValue = map.value(kClassKey);
    const QVariant idValue = map.value(kIDKey);
    if (classValue.typeId() != QMetaType::QString || idValue.typeId() != QMetaType::QString)
        return refuse(QStringLiteral("message without event class or ID"));
    const auto eventClass = fourCharCodeFromText(classValue.toString());
    const auto eventID = fourCharCodeFromText(idValue.toString());
    if (!eventClass || !eventID)
        return refuse(QStringLiteral("event class or ID is no four-character code"));
    AppleEvent event(*eventClass, *eventID);
    // A missing entry means an event without parameters; one of the wrong type refuses the whole
    // message.
    const QVariant parameters = map.value(kParametersKey);
    if (parameters.isValid()) {
        if (parameters.typeId() != QMetaType::QVariantMap)
            return refuse(QStringLiteral("event parameters are no dictionary"));
        const QVariantMap items = parameters.toMap();
        for (auto it = items.begin(); it != items.end(); ++it) {
            if (!fourCharCodeFromText(it.key()))
                return refuse(QStringLiteral("parameter key \"%1\" is no four-character code").arg(it.key()));
        }
        event.mParameters = items;
    }
    return event;
}

QString descriptorStringValue(const QVariant &descriptor)
{
    switch (descriptor.typeId()) {
    case QMetaType::QString:
        return descriptor.toString();
    case QMetaType::QByteArray:
        return QString::fromUtf8(descriptor.toByteArray());
    default:
        return {};
    }
}

QVariant recordItem(const QVariant &record, FourCharCode key)
{
    // Anything but a record answers like a missing key, so lookups can be chained without checks
    // in between.
    if (record.typeId() != QMetaType::QVariantMap)
        return {};
    return record.toMap().value(fourCharCodeText(key));
}

} // namespace kit

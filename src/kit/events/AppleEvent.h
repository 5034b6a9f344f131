#pragma once

// An event one program sends another: an event class and an event ID, both
// four-character codes, and parameters keyed by four-character codes whose
// values are property-list values (strings, numbers, data, arrays, and
// records as QVariantMap keyed by four-character code text). The direct
// object is the parameter '----'.
//
// On the wire an event is one message: a 4-byte big-endian length, then that
// many bytes of a binary property list
//     { "class": "DirU", "id": "oUrl", "parameters": { "----": ... } }
// of at most kMaxMessageBytes. Anything else is refused.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <optional>

namespace kit {

using FourCharCode = std::uint32_t;

// 'DirU' as a number, first character in the highest byte.
constexpr FourCharCode fourCharCode(const char (&code)[5])
{
    return (FourCharCode(std::uint8_t(code[0])) << 24) | (FourCharCode(std::uint8_t(code[1])) << 16)
        | (FourCharCode(std::uint8_t(code[2])) << 8) | FourCharCode(std::uint8_t(code[3]));
}
// The four characters of a code, and back (std::nullopt unless the text is
// exactly four Latin-1 characters).
QString fourCharCodeText(FourCharCode code);
std::optional<FourCharCode> fourCharCodeFromText(const QString &text);

constexpr FourCharCode keyDirectObject = fourCharCode("----");

class AppleEvent
{
public:
    // The largest message payload (the property list after the length).
    static constexpr int kMaxMessageBytes = 64 * 1024;
    // The length prefix.
    static constexpr int kHeaderBytes = 4;

    AppleEvent() = default;
    AppleEvent(FourCharCode eventClass, FourCharCode eventID) : mClass(eventClass), mID(eventID) {}

    FourCharCode eventClass() const { return mClass; }
    FourCharCode eventID() const { return mID; }
    bool is(FourCharCode eventClass, FourCharCode eventID) const
    {
        return mClass == eventClass && mID == eventID;
    }

    // An invalid QVariant when the key is absent.
    QVariant parameter(FourCharCode key) const;
    void setParameter(FourCharCode key, const QVariant &value);
    QVariant directObject() const { return parameter(keyDirectObject); }
    void setDirectObject(const QVariant &value) { setParameter(keyDirectObject, value); }
    // Keyed by code text ("----", "pnam").
    const QVariantMap &parameters() const { return mParameters; }

    // The framed message (length and property list); empty, with the reason,
    // when a parameter cannot go into a property list or the message would be
    // larger than kMaxMessageBytes.
    QByteArray message(QString *error = nullptr) const;
    // An event from a message's payload (the bytes after the length): only a
    // binary property list of the layout above with four-character codes.
    static std::optional<AppleEvent> fromPayload(const QByteArray &payload, QString *error = nullptr);
    // The payload length a 4-byte header announces.
    static quint32 payloadLength(const char header[kHeaderBytes]);

    bool operator==(const AppleEvent &other) const = default;

private:
    FourCharCode mClass = 0;
    FourCharCode mID = 0;
    QVariantMap mParameters;
};

// The descriptor coercions handlers read parameters with: the text of a
// string, or of UTF-8 data; a record's item. Null when there is none.
QString descriptorStringValue(const QVariant &descriptor);
QVariant recordItem(const QVariant &record, FourCharCode key);

} // namespace kit

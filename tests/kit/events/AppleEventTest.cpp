// Events as messages, and their transport through a real socket in a
// temporary runtime folder: round trips, refused messages, a stale socket,
// a second listener, the private folder's checks, peers of another user.

#include "kit/events/AppleEvent.h"
#include "kit/events/AppleEventTransport.h"
#include "kit/plist/PropertyList.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using kit::AppleEvent;
using kit::AppleEventListener;
using kit::fourCharCode;

namespace {

// Runs the event loop until `done` or 5 s pass (a stuck transport fails the
// test instead of hanging it).
bool spinUntil(const std::function<bool()> &done)
{
    // Real time, not the clock a test may give the listener, so the limit holds while a test keeps
    // its own clock still.
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the time, so one that already holds returns true without
    // running any events.
    while (!done()) {
        if (clock.elapsed() > 5000)
            return false;
        // Returns at once when nothing is pending and after about 10 ms when events keep coming,
        // so `done` is asked again often in both cases.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The direct object is a record: the address as text under `pnam` and, unless `file` is empty, the
// file as UTF-8 bytes under `kfil`. A round trip thus covers text and raw data in one event.
AppleEvent addURLEvent(const QString &url, const QString &file)
{
    AppleEvent event(fourCharCode("DirU"), fourCharCode("oUrl"));
    QVariantMap record { { QStringLiteral("pnam"), url } };
    if (!file.isEmpty())
        record.insert(QStringLiteral("kfil"), file.toUtf8());
    event.setDirectObject(record);
    return event;
}

// Puts the payload's length in front as four big-endian bytes, without looking at the payload:
// "junk" becomes 00 00 00 04 6a 75 6e 6b. That lets a test send a correct frame around bad
// contents.
QByteArray framed(const QByteArray &payload)
{
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), bytes.data());
    return bytes + payload;
}

// Returns a connected blocking socket that the caller closes, or -1. The system completes the
// connection from the listener's backlog, so this can run on the thread that also runs the
// listener's event loop.
int rawConnect(const QString &path)
{
    // Zeroed first, because the copy below brings no terminating zero. The path and that zero must
    // fit in `sun_path`.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What a raw client gets back after writing `bytes`: the acknowledgement
// byte, 0 for a closed connection, -1 for nothing within 3 s.
int answerTo(int fd, const QByteArray &bytes)
{
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would end
    // the whole test program.
    if (::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) != bytes.size())
        return 0;
    pollfd item { fd, POLLIN, 0 };
    if (::poll(&item, 1, 3000) <= 0)
        return -1;
    unsigned char byte = 0;
    // The end of the stream and an error such as a reset both count as closed, since a listener
    // that drops a client with unread data can cause either.
    return ::recv(fd, &byte, 1, 0) == 1 ? byte : 0;
}

// Gives each test a runtime folder of its own and a listener that is not listening yet; the test
// calls `listen` itself. Whatever arrives is collected in `received` by way of the signal, whether
// or not a handler is installed for its kind. Tests run the event loop through `spinUntil` or
// `sendFromOutside`, as the listener does its work there.
class EventTransportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        // Kept apart from the value, because `qgetenv` gives an empty array both for an unset
        // variable and for an empty one, and TearDown has to restore the right one.
        hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        // Comes after the variable is set, since the path is worked out from it. The call also
        // makes the private folder, so tests can put files at this path right away.
        socketPath = kit::eventsSocketPath(&error);
        ASSERT_FALSE(socketPath.isEmpty()) << error.toStdString();
        QObject::connect(&listener, &AppleEventListener::eventReceived,
                         [this](const AppleEvent &event) { received.append(event); });
    }
    void TearDown() override
    {
        // Comes first so that no event can arrive later: `received` is declared after `listener`
        // and is therefore destroyed before it.
        listener.close();
        if (hadRuntime)
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

    // Sends from another thread, as another program would, while this one
    // runs the listener's event loop.
    kit::SendResult sendFromOutside(const QList<AppleEvent> &events)
    {
        // `received` is not emptied here. After an earlier send in the same test the last wait may
        // end at once, so a test that compares `received` as a whole should send only once.
        std::atomic<bool> done = false;
        kit::SendResult result = kit::SendResult::Failed;
        // `result` can be a plain variable: it is written before `done` is set and read only after
        // the join.
        std::thread sender([&] {
            result = kit::sendAppleEvents(events, socketPath, 3000);
            done = true;
        });
        spinUntil([&] { return done.load(); });
        // Needed even if the wait above gave up, since the thread still uses this function's
        // locals.
        sender.join();
        // Handlers run just after the acknowledgement.
        spinUntil([&] { return received.size() >= events.size(); });
        return result;
    }

    QTemporaryDir runtime;
    QByteArray savedRuntime;
    bool hadRuntime = false;
    QString socketPath;
    QString error;
    AppleEventListener listener;
    QList<AppleEvent> received;
};

} // namespace

TEST(AppleEventTest, FourCharCodesAsTextAndBack)
{
    // The first character takes the highest byte: D, i, r, U are 44, 69, 72, 55.
    EXPECT_EQ(fourCharCode("DirU"), 0x44697255u);
    EXPECT_EQ(kit::fourCharCodeText(fourCharCode("----")), QStringLiteral("----"));
    EXPECT_EQ(kit::fourCharCodeFromText(QStringLiteral("GURL")), fourCharCode("GURL"));
    // None at all, three, five, and four of which U+0101 does not fit in one byte.
    for (const QString &bad : { QString(), QStringLiteral("abc"), QStringLiteral("abcde"), QStringLiteral("ab\u0101c") })
        EXPECT_FALSE(kit::fourCharCodeFromText(bad)) << bad.toStdString();
}

TEST(AppleEventTest, MessagesCarryEveryParameterKind)
{
    // Together the four events cover a list, text outside ASCII, a number, a flag, a record with
    // text and bytes, and an event with nothing but its class and ID.
    AppleEvent lists(fourCharCode("aevt"), fourCharCode("odoc"));
    lists.setDirectObject(QVariantList { QStringLiteral("file:///a.forage"), QStringLiteral("file:///b c.forage") });
    lists.setParameter(fourCharCode("stxt"), QStringLiteral("zwölf"));
    AppleEvent numbers(fourCharCode("mrjG"), fourCharCode("TrkC"));
    numbers.setDirectObject(qint64(7));
    numbers.setParameter(fourCharCode("flag"), true);
    const AppleEvent bare(fourCharCode("aevt"), fourCharCode("rapp"));
    for (const AppleEvent &event : { addURLEvent(QStringLiteral("http://example.org/"), QStringLiteral("file:///d.forage")),
                                     lists, numbers, bare }) {
        const QByteArray message = event.message();
        ASSERT_GT(message.size(), AppleEvent::kHeaderBytes);
        // The length in the header counts the payload alone, which is why the header is cut off
        // before `fromPayload`.
        EXPECT_EQ(AppleEvent::payloadLength(message.constData()), quint32(message.size() - AppleEvent::kHeaderBytes));
        QString error;
        const auto back = AppleEvent::fromPayload(message.mid(AppleEvent::kHeaderBytes), &error);
        ASSERT_TRUE(back) << error.toStdString();
        EXPECT_EQ(*back, event);
    }
}

TEST(AppleEventTest, RefusesWhatIsNoEventMessage)
{
    auto binary = [](const QVariant &value) {
        return kit::PropertyList::write(value, kit::PropertyList::Format::Binary);
    };
    // The smallest accepted message. `with` copies it and sets one key, so a refused row can be
    // put down to that key; the check after the loop shows that the base itself is accepted.
    const QVariantMap good { { QStringLiteral("class"), QStringLiteral("DirU") },
                             { QStringLiteral("id"), QStringLiteral("nUrl") } };
    auto with = [&](const QString &key, const QVariant &value) {
        QVariantMap map = good;
        map.insert(key, value);
        return binary(map);
    };
    struct Row {
        const char *what;
        QByteArray payload;
    };
    // The explicit 14 is needed because the garbage starts with a zero byte: three bytes and
    // eleven characters. The XML and ASCII rows hold the same class and ID as the accepted list,
    // so only their format is wrong. The number 0x44697255 is the code of DirU and is refused all
    // the same, as a class must be text. The oversize row starts like a binary list and is eight
    // bytes over the limit.
    const Row rows[] = {
        { "empty", QByteArray() },
        { "garbage", QByteArray("\x00\x01\x02 not a list", 14) },
        { "XML property list", kit::PropertyList::write(good, kit::PropertyList::Format::Xml) },
        { "ASCII property list", QByteArray("{ class = DirU; id = nUrl; }") },
        { "cut binary list", binary(good).left(20) },
        { "array", binary(QVariantList { QStringLiteral("DirU"), QStringLiteral("nUrl") }) },
        { "no ID", binary(QVariantMap { { QStringLiteral("class"), QStringLiteral("DirU") } }) },
        { "class of five", with(QStringLiteral("class"), QStringLiteral("DirUx")) },
        { "class a number", with(QStringLiteral("class"), qint64(0x44697255)) },
        { "parameters a list", with(QStringLiteral("parameters"), QVariantList {}) },
        { "parameter key of three",
          with(QStringLiteral("parameters"), QVariantMap { { QStringLiteral("---"), QStringLiteral("x") } }) },
        { "oversize", QByteArray("bplist00") + QByteArray(AppleEvent::kMaxMessageBytes, 'x') },
    };
    for (const Row &row : rows) {
        // A fresh string for each row, so a reason left over from the previous one cannot pass.
        QString error;
        EXPECT_FALSE(AppleEvent::fromPayload(row.payload, &error)) << row.what;
        EXPECT_FALSE(error.isEmpty()) << row.what;
    }
    EXPECT_TRUE(AppleEvent::fromPayload(binary(good)));

    // Nor does a sender make a message too large or one a list cannot hold.
    AppleEvent large(fourCharCode("GURL"), fourCharCode("GURL"));
    // The text alone fills the limit, and the list around it takes the message over.
    large.setDirectObject(QString(AppleEvent::kMaxMessageBytes, QLatin1Char('a')));
    QString error;
    EXPECT_TRUE(large.message(&error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    AppleEvent unlisted(fourCharCode("GURL"), fourCharCode("GURL"));
    // A QUrl is not among the types a property list can store; the same address as a QString would
    // pass.
    unlisted.setDirectObject(QVariant::fromValue(QUrl(QStringLiteral("http://example.org/"))));
    EXPECT_TRUE(unlisted.message().isEmpty());
}

TEST(AppleEventTest, DescriptorCoercions)
{
    // Text and bytes both come back as text, and %20 stays as it is, since nothing is unescaped. A
    // number is not turned into "3" but gives null, so callers can tell a wrong type from an empty
    // text.
    EXPECT_EQ(kit::descriptorStringValue(QStringLiteral("ä")), QStringLiteral("ä"));
    EXPECT_EQ(kit::descriptorStringValue(QByteArray("file:///x%20y")), QStringLiteral("file:///x%20y"));
    EXPECT_TRUE(kit::descriptorStringValue(qint64(3)).isNull());
    EXPECT_TRUE(kit::descriptorStringValue(QVariant()).isNull());
    const QVariant record = QVariantMap { { QStringLiteral("pnam"), QStringLiteral("u") } };
    EXPECT_EQ(kit::recordItem(record, fourCharCode("pnam")).toString(), QStringLiteral("u"));
    EXPECT_FALSE(kit::recordItem(record, fourCharCode("kfil")).isValid());
    // A plain string equal to the key is still no record, so the answer is an invalid value, the
    // same as for a missing key.
    EXPECT_FALSE(kit::recordItem(QStringLiteral("pnam"), fourCharCode("pnam")).isValid());
}

TEST_F(EventTransportTest, EventsTravelThroughTheSocketInOrder)
{
    EXPECT_TRUE(socketPath.startsWith(runtime.path() + QStringLiteral("/pageforager/")));
    // The folder that holds the socket must not be readable by other users.
    EXPECT_EQ(QFileInfo(QFileInfo(socketPath).path()).permissions() & QFile::ReadOther, 0);
    ASSERT_EQ(listener.listen(socketPath, &error), AppleEventListener::ListenResult::Listening) << error.toStdString();
    QList<AppleEvent> handled;
    listener.installEventHandler(fourCharCode("DirU"), fourCharCode("oUrl"),
                                 [&](const AppleEvent &event) { handled.append(event); });

    AppleEvent browse(fourCharCode("GURL"), fourCharCode("GURL"));
    browse.setDirectObject(QStringLiteral("https://example.org/ü"));
    // The two outer events are of the kind with a handler; the middle one is not, and has text
    // outside ASCII.
    const QList<AppleEvent> events { addURLEvent(QStringLiteral("http://a/"), QStringLiteral("file:///d.forage")),
                                     browse, addURLEvent(QStringLiteral("http://b/"), QString()) };
    EXPECT_EQ(sendFromOutside(events), kit::SendResult::Delivered);
    // The signal reports all three in the order sent, with or without a handler.
    EXPECT_EQ(received, events);
    // Only the installed kind reaches its handler; the other is dropped.
    ASSERT_EQ(handled.size(), 2);
    // The second handled event is the third one sent, because the one between has another class
    // and ID.
    EXPECT_EQ(handled[1], events[2]);
}

TEST_F(EventTransportTest, NobodyListeningAndAStaleSocket)
{
    const AppleEvent event(fourCharCode("aevt"), fourCharCode("rapp"));
    // The folder exists already, but there is no socket file in it.
    EXPECT_EQ(kit::sendAppleEvent(event, socketPath), kit::SendResult::NobodyListening);

    // A socket left behind by an instance that ended: bound, never unlinked.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, QFile::encodeName(socketPath).constData());
    // Binding creates the file, and closing the socket does not remove it. What stays is a path
    // that refuses connections.
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(stale);
    ASSERT_TRUE(QFileInfo::exists(socketPath));
    // A file with no one behind it must give the same answer as no file at all, so that a sender
    // can treat both alike.
    EXPECT_EQ(kit::sendAppleEvent(event, socketPath), kit::SendResult::NobodyListening);

    // Listening has to clear away the dead socket first, as a bind to an existing path fails.
    ASSERT_EQ(listener.listen(socketPath, &error), AppleEventListener::ListenResult::Listening) << error.toStdString();
    EXPECT_EQ(sendFromOutside({ event }), kit::SendResult::Delivered);

    // A file that is no socket is nobody's to remove.
    listener.close();
    // `close` removes the listener's own socket file, which frees the path for the ordinary file
    // made next.
    EXPECT_FALSE(QFileInfo::exists(socketPath));
    QFile other(socketPath);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    EXPECT_EQ(listener.listen(socketPath, &error), AppleEventListener::ListenResult::Failed);
    EXPECT_TRUE(QFileInfo::exists(socketPath));
}

TEST_F(EventTransportTest, ASecondListenerFindsTheFirstRunning)
{
    ASSERT_EQ(listener.listen(socketPath), AppleEventListener::ListenResult::Listening);
    AppleEventListener second;
    std::atomic<bool> done = false;
    // Starts as Failed, so a probe that never finished cannot look like the expected answer.
    AppleEventListener::ListenResult result = AppleEventListener::ListenResult::Failed;
    // The probe's connection is accepted by the first listener's loop.
    std::thread probe([&] {
        result = second.listen(socketPath);
        done = true;
    });
    spinUntil([&] { return done.load(); });
    probe.join();
    EXPECT_EQ(result, AppleEventListener::ListenResult::AlreadyRunning);
    EXPECT_FALSE(second.isListening());
    // A delivery after the probe shows that the second listener left the first one's socket file
    // in place.
    EXPECT_EQ(sendFromOutside({ AppleEvent(fourCharCode("aevt"), fourCharCode("rapp")) }), kit::SendResult::Delivered);
}

TEST_F(EventTransportTest, BadMessagesCloseTheirConnectionOnly)
{
    ASSERT_EQ(listener.listen(socketPath), AppleEventListener::ListenResult::Listening);
    const QByteArray good = AppleEvent(fourCharCode("aevt"), fourCharCode("rapp")).message();
    QByteArray oversize(4, '\0');
    // One byte over the limit, the smallest length that must be refused.
    qToBigEndian<quint32>(quint32(AppleEvent::kMaxMessageBytes + 1), oversize.data());
    struct Row {
        const char *what;
        QByteArray bytes;
        int answer;
    };
    // A length over the limit is refused from the header alone: only 64 bytes, or none, follow it.
    // ff ff ff ff is 4294967295 and would be -1 if read as a signed number. In the last row the
    // first message is acknowledged before the junk behind it ends the connection, so the client
    // sees the acknowledgement first.
    const Row rows[] = {
        { "well-formed", good, AppleEventListener::kAcknowledgement },
        { "oversize length", oversize + QByteArray(64, 'x'), 0 },
        { "huge length", QByteArray("\xff\xff\xff\xff", 4), 0 },
        { "XML payload",
          framed(kit::PropertyList::write(QVariantMap { { QStringLiteral("class"), QStringLiteral("aevt") },
                                                        { QStringLiteral("id"), QStringLiteral("rapp") } },
                                          kit::PropertyList::Format::Xml)),
          0 },
        { "garbage payload", framed("bplist00 but nothing after"), 0 },
        { "good then garbage", good + framed("junk"), AppleEventListener::kAcknowledgement },
    };
    for (const Row &row : rows) {
        const int fd = rawConnect(socketPath);
        ASSERT_GE(fd, 0) << row.what;
        // -2 is a value `answerTo` never returns, so it can stand for "no answer yet".
        std::atomic<int> answer = -2;
        // On a thread of its own, because the client blocks while waiting and the listener can
        // answer only if this thread runs the event loop.
        std::thread client([&] { answer = answerTo(fd, row.bytes); });
        spinUntil([&] { return answer.load() != -2; });
        client.join();
        EXPECT_EQ(answer.load(), row.answer) << row.what;
        ::close(fd);
    }
    // Also covers the accepted row: there it is the client's own close that ends the connection.
    spinUntil([&] { return listener.connectionCount() == 0; });
    EXPECT_EQ(listener.connectionCount(), 0);
    // The listener goes on serving.
    EXPECT_EQ(sendFromOutside({ AppleEvent(fourCharCode("aevt"), fourCharCode("rapp")) }), kit::SendResult::Delivered);
}

// Whether the listener has closed a raw client's connection: its next read
// sees the end (after any acknowledgements it sent).
bool closedByListener(int fd)
{
    // Reads off any waiting acknowledgements until it meets the end, an error or nothing more. A
    // test that wants to see an acknowledgement must therefore read it before calling this.
    for (;;) {
        pollfd item { fd, POLLIN, 0 };
        // Does not wait. Nothing to read means the connection is still open, since a closed one
        // counts as readable.
        if (::poll(&item, 1, 0) <= 0)
            return false;
        char byte;
        const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
        // Any other error, such as a reset, means closed; the two excepted ones only mean that the
        // caller should ask again.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return true;
        if (n < 0)
            return false;
    }
}

TEST_F(EventTransportTest, AMessageMustArriveWholeWithinTheReadTimeout)
{
    qint64 now = 0;
    // The listener takes its time from `now`, so deadlines pass when the test says so and not by
    // waiting.
    listener.setClock([&now] { return now; });
    ASSERT_EQ(listener.listen(socketPath), AppleEventListener::ListenResult::Listening);
    const QByteArray good = AppleEvent(fourCharCode("aevt"), fourCharCode("rapp")).message();
    const int timeout = AppleEventListener::kReadTimeoutMilliseconds;
    struct Step {
        qint64 at;            // on the listener's clock
        QByteArray bytes;     // sent at that moment
    };
    struct Row {
        const char *what;
        QList<Step> steps;
        qint64 closedAt;      // the first moment the connection is gone
        int acknowledgements;
    };
    // The first deadline counts from the connection, not from the first byte: half a frame sent at
    // 100 still ends at `timeout`. A whole message starts the count again, so one at 1500 gives
    // 1500 + timeout. The fixed moments need a timeout above 1900, or the third byte would come
    // after its connection was dropped.
    const Row rows[] = {
        { "sends nothing", {}, timeout, 0 },
        { "half a header", { { 0, good.left(2) } }, timeout, 0 },
        { "half a frame", { { 100, good.left(good.size() / 2) } }, timeout, 0 },
        // Never silent for long, but never done: the deadline is the
        // message's, not the silence's.
        { "a byte at a time", { { 0, good.left(1) }, { 1500, good.mid(1, 1) }, { 1900, good.mid(2, 1) } }, timeout, 0 },
        // A whole message buys the next one the full time.
        { "a message, then nothing", { { 1500, good } }, 1500 + timeout, 1 },
        { "two messages apart", { { 1000, good }, { 2500, good } }, 2500 + timeout, 2 },
    };
    for (const Row &row : rows) {
        // Set back before connecting, because the connection's deadline is taken from the clock
        // when the listener accepts it.
        now = 0;
        const int fd = rawConnect(socketPath);
        ASSERT_GE(fd, 0) << row.what;
        // Waits for the listener to accept; moving the clock earlier would give the connection a
        // later deadline than the row expects.
        ASSERT_TRUE(spinUntil([&] { return listener.connectionCount() == 1; })) << row.what;
        int acknowledged = 0;
        // Moves the clock, has the deadlines checked now and not at the listener's next own check,
        // then lets the resulting events run.
        auto advanceTo = [&](qint64 at) {
            now = at;
            listener.dropConnectionsPastTheirDeadline();
            QCoreApplication::processEvents();
        };
        for (const Step &step : row.steps) {
            advanceTo(step.at);
            ASSERT_EQ(::send(fd, step.bytes.constData(), size_t(step.bytes.size()), MSG_NOSIGNAL), step.bytes.size())
                << row.what;
            // The size alone tells a whole message from a fragment; only a whole one is answered.
            if (step.bytes.size() == good.size()) {
                // Read and acknowledged before the clock moves on.
                pollfd item { fd, POLLIN, 0 };
                ASSERT_TRUE(spinUntil([&] { return ::poll(&item, 1, 0) > 0; })) << row.what;
                char byte = 0;
                ASSERT_EQ(::recv(fd, &byte, 1, 0), 1);
                EXPECT_EQ(byte, AppleEventListener::kAcknowledgement) << row.what;
                ++acknowledged;
            } else {
                // Gives the listener a chance to read the fragment while the clock still shows the
                // moment it was sent.
                QCoreApplication::processEvents();
            }
        }
        // One millisecond before the deadline the connection must stand, and at the deadline it
        // must be gone; together the two checks fix the exact boundary.
        advanceTo(row.closedAt - 1);
        EXPECT_EQ(listener.connectionCount(), 1) << row.what;
        EXPECT_FALSE(closedByListener(fd)) << row.what;
        advanceTo(row.closedAt);
        EXPECT_EQ(listener.connectionCount(), 0) << row.what;
        // Waits, because the socket itself may close a little after the connection has left the
        // count.
        EXPECT_TRUE(spinUntil([&] { return closedByListener(fd); })) << row.what;
        EXPECT_EQ(acknowledged, row.acknowledgements) << row.what;
        ::close(fd);
    }
    // Its own clock checks the deadlines too: nothing needs to call in.
    now = 0;
    const int idle = rawConnect(socketPath);
    ASSERT_TRUE(spinUntil([&] { return listener.connectionCount() == 1; }));
    // Only the clock moves here; `dropConnectionsPastTheirDeadline` is not called, so the listener
    // has to notice within the 5 s of real time that `spinUntil` allows.
    now = timeout;
    EXPECT_TRUE(spinUntil([&] { return listener.connectionCount() == 0; }));
    ::close(idle);
}

TEST_F(EventTransportTest, ThousandsOfConnectionsLeaveTheListenerServing)
{
    ASSERT_EQ(listener.listen(socketPath), AppleEventListener::ListenResult::Listening);
    const QByteArray native = QFile::encodeName(socketPath);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    QList<int> clients;
    int most = 0;
    for (int i = 0; i < 3000; ++i) {
        // Must not block: with a full backlog a blocking connect would wait for the listener,
        // which runs on this same thread and could never accept.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0);
        // A full backlog answers EAGAIN at once: that client is turned away
        // by the system, as it should be.
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0)
            clients.append(fd);
        else
            ::close(fd);
        // Lets the listener accept after every 50 clients and notes the highest count seen, so
        // that going over the limit on the way shows too.
        if (i % 50 == 0) {
            QCoreApplication::processEvents();
            most = std::max(most, listener.connectionCount());
        }
    }
    spinUntil([&] { return listener.connectionCount() == AppleEventListener::kMaxConnections; });
    most = std::max(most, listener.connectionCount());
    // More clients got through to the system than the listener may hold, so the limit was really
    // put to the test.
    EXPECT_GT(clients.size(), AppleEventListener::kMaxConnections);
    EXPECT_EQ(most, AppleEventListener::kMaxConnections);
    for (int fd : clients)
        ::close(fd);
    // The places must become free again once the clients leave, or the delivery below would find
    // no room.
    EXPECT_TRUE(spinUntil([&] { return listener.connectionCount() == 0; }));
    EXPECT_EQ(sendFromOutside({ AppleEvent(fourCharCode("aevt"), fourCharCode("rapp")) }), kit::SendResult::Delivered);
}

TEST(PrivateEventsFolderTest, MadeOursAndRefusedOtherwise)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const uid_t me = ::geteuid();
    // `lstat` looks at the path itself and does not follow a link. Only the permission bits are
    // kept, without the file type.
    auto mode = [](const QString &path) {
        struct stat status {};
        ::lstat(QFile::encodeName(path).constData(), &status);
        return status.st_mode & 0777;
    };
    const QString fresh = base.filePath(QStringLiteral("fresh"));
    EXPECT_EQ(kit::privateFolder(fresh, me), fresh);
    EXPECT_EQ(mode(fresh), 0700u);

    // A folder of our own that is open to others is accepted, but its mode is tightened from 0755
    // to 0700.
    const QString open = base.filePath(QStringLiteral("open"));
    ASSERT_EQ(::mkdir(QFile::encodeName(open).constData(), 0755), 0);
    EXPECT_EQ(kit::privateFolder(open, me), open);
    EXPECT_EQ(mode(open), 0700u);

    // The link leads to a folder that was accepted above, so it can be refused only for being a
    // link.
    const QString link = base.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(fresh, link));
    const QString file = base.filePath(QStringLiteral("file"));
    QFile(file).open(QIODevice::WriteOnly);
    const QString theirs = base.filePath(QStringLiteral("theirs"));
    ASSERT_EQ(::mkdir(QFile::encodeName(theirs).constData(), 0755), 0);
    struct Row {
        QString path;
        uid_t uid;
    };
    // A folder of another user: ours seen as someone else's uid.
    for (const Row &row : { Row { link, me }, Row { file, me }, Row { theirs, me + 1 },
                            Row { base.filePath(QStringLiteral("no/such/parent")), me } }) {
        QString error;
        EXPECT_TRUE(kit::privateFolder(row.path, row.uid, &error).isEmpty()) << row.path.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    // A refused folder must be left as it was: its mode is not tightened before the owner is
    // checked.
    EXPECT_EQ(mode(theirs), 0755u);
}

TEST(PrivateEventsFolderTest, WithoutARuntimeFolderTheTemporaryOne)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const bool hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    const QByteArray savedTemp = qgetenv("TMPDIR");
    const bool hadTemp = qEnvironmentVariableIsSet("TMPDIR");
    // With this variable gone the path has to come from the temporary folder, which TMPDIR points
    // at our own.
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    const QString path = kit::eventsSocketPath();
    // The user's number in the folder name keeps users apart where they share one temporary
    // folder.
    const QString expected = QDir(temporary.path()).filePath(QStringLiteral("pageforager-%1/events").arg(::geteuid()));
    // Someone else's link in the shared temporary folder is refused.
    const QString folder = QFileInfo(expected).path();
    // The first call made this folder; it has to go so that a link can take its name. The link
    // leads to an existing folder of ours, so a missing target cannot be the cause of the refusal.
    QDir(folder).removeRecursively();
    QFile::link(temporary.path(), folder);
    const QString refused = kit::eventsSocketPath();
    // Restored before the results are checked. No else is needed here, as the variable was already
    // unset above.
    if (hadRuntime)
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
    if (hadTemp)
        qputenv("TMPDIR", savedTemp);
    else
        qunsetenv("TMPDIR");
    EXPECT_EQ(QFileInfo(path).absoluteFilePath(), QFileInfo(expected).absoluteFilePath());
    EXPECT_TRUE(refused.isEmpty());
}

TEST_F(EventTransportTest, APeerOfAnotherUserIsClosedUnread)
{
    // Only root may switch to another user, so without it there is no foreign peer to test with.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a peer as another user";
    const passwd *nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // A socket the other user can reach: in a folder open to all.
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    ::chmod(QFile::encodeName(shared.path()).constData(), 0755);
    // Not the usual socket path: its folder has mode 0700 and would stop the other user before the
    // listener ever saw the connection.
    const QString path = shared.filePath(QStringLiteral("events"));
    ASSERT_EQ(listener.listen(path), AppleEventListener::ListenResult::Listening);
    ::chmod(QFile::encodeName(path).constData(), 0777);
    const QByteArray message = AppleEvent(fourCharCode("aevt"), fourCharCode("rapp")).message();

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, because after giving up root the process may no longer change it.
        // The child leaves by `_exit` so that it runs none of the cleanup that belongs to the
        // parent, such as removing the temporary folders.
        if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
            ::_exit(3);
        const int fd = rawConnect(path);
        if (fd < 0)
            ::_exit(2);
        ::_exit(answerTo(fd, message) == AppleEventListener::kAcknowledgement ? 0 : 1);
    }
    // Zero reads as a normal exit with code 0, so a child that has not ended in time still fails
    // the check for 1 below.
    int status = 0;
    // Asks without blocking, since the listener can deal with the child's connection only while
    // this loop runs. The child waits 3 s at most for an answer, less than the 5 s given here.
    spinUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "0 delivered, 2 could not connect, 3 could not switch user";
    // The exit code shows that no acknowledgement was sent; this shows that the event was not
    // passed on either.
    EXPECT_TRUE(received.isEmpty());
}

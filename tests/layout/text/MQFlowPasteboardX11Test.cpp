// Other programs see what a copy puts on the desktop's clipboard: under a
// virtual X server (xvfb-run), this test program runs again on the xcb
// platform, puts a copy on the clipboard and asks xclip, as another program
// would, for the clipboard's targets and for each flavour's bytes. Skipped
// where xvfb-run or xclip is not installed (scripts/setup installs both).

#include "layout/text/MQFlowPasteboard.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/MutableAttributedString.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFont>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const char kChildVariable[] = "PF_XCLIP_CHILD";

// Runs xclip without blocking the event loop, which must answer xclip's
// request for the clipboard while it waits.
QByteArray xclipOutput(const QStringList &arguments, int *exitCode)
{
    QProcess xclip;
    QEventLoop loop;
    QObject::connect(&xclip, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&xclip, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);   // only if xclip hangs
    xclip.start(QStringLiteral("xclip"), arguments);
    loop.exec();
    *exitCode = xclip.state() == QProcess::NotRunning && xclip.exitStatus() == QProcess::NormalExit
                    ? xclip.exitCode()
                    : -1;
    if (xclip.state() != QProcess::NotRunning) {
        xclip.kill();
        xclip.waitForFinished();
    }
    return xclip.readAllStandardOutput();
}

} // namespace

// The part that runs on the X server.
TEST(MQFlowPasteboardX11, ChildOwnsTheClipboard)
{
    if (qEnvironmentVariableIsEmpty(kChildVariable))
        GTEST_SKIP() << "runs only inside xvfb-run, started by XclipSeesOurTargets";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QFont bold(QStringLiteral("Liberation Serif"));
    bold.setBold(true);
    kit::MutableAttributedString text(QStringLiteral("Copied "), {{kit::FontAttributeName, bold}});
    text.append(kit::AttributedString(QStringLiteral("words\n")));
    QMimeData *mime = MQFlowPasteboard::mimeDataForText(text);
    const QByteArray ours = mime->data(PFSerializedAttribStringType);
    const QByteArray rtf = mime->data(QStringLiteral("text/rtf"));
    QGuiApplication::clipboard()->setMimeData(mime);

    int exitCode = 0;
    const QList<QByteArray> targets =
        xclipOutput({QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                     QStringLiteral("-t"), QStringLiteral("TARGETS")},
                    &exitCode)
            .split('\n');
    ASSERT_EQ(exitCode, 0);
    for (const char *target : {"application/x-pageforager-attributed-string", "text/html", "text/rtf", "text/plain",
                               "UTF8_STRING"})
        EXPECT_TRUE(targets.contains(QByteArray(target))) << target << " among " << targets.join(' ').toStdString();

    struct Row
    {
        const char *target;
        QByteArray expected;
    };
    const Row rows[] = {
        {"application/x-pageforager-attributed-string", ours},
        {"text/rtf", rtf},
        {"UTF8_STRING", QByteArray("Copied words\n")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.target);
        const QByteArray data = xclipOutput({QStringLiteral("-o"), QStringLiteral("-selection"),
                                             QStringLiteral("clipboard"), QStringLiteral("-t"),
                                             QString::fromLatin1(row.target)},
                                            &exitCode);
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(data, row.expected);
    }
    const QByteArray html = xclipOutput({QStringLiteral("-o"), QStringLiteral("-selection"),
                                         QStringLiteral("clipboard"), QStringLiteral("-t"), QStringLiteral("text/html")},
                                        &exitCode);
    EXPECT_TRUE(html.contains("font-weight:700\">Copied </span>words")) << html.toStdString();
}

TEST(MQFlowPasteboardX11, XclipSeesOurTargets)
{
    if (!qEnvironmentVariableIsEmpty(kChildVariable))
        GTEST_SKIP() << "the child only owns the clipboard";
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfb.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        GTEST_SKIP() << "xvfb-run or xclip is not installed";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    // The X keyboard library copies names with strndup from buffers that
    // hold no terminating zero, which is sound, but the sanitizer's strict
    // string checks read past them. The child checks everything else.
    if (environment.contains(QStringLiteral("ASAN_OPTIONS")))
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":strict_string_checks=0"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(xvfb, {QStringLiteral("-a"), QCoreApplication::applicationFilePath(),
                       QStringLiteral("--gtest_filter=MQFlowPasteboardX11.ChildOwnsTheClipboard"),
                       // The test main asks for the offscreen platform; the command line wins.
                       QStringLiteral("-platform"), QStringLiteral("xcb")});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

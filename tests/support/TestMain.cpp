// Shared main of the test executables: a QApplication on the offscreen
// platform, so widget tests run without a display, then every test. The test
// driver's mark is set here too, however the executable is started, so no test
// (nor a program a test starts) reads or writes the user's own defaults, recent
// documents or thumbnails.

#include "kit/core/Allocator.h"

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char **argv)
{
    // The heap the application runs on, so the tests run on it too.
    kit::tuneAllocator();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("PF_TESTING", "1");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("PageforagerTests"));
    QApplication::setOrganizationName(QStringLiteral("Pageforager"));
    return RUN_ALL_TESTS();
}

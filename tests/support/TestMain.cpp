// Shared main of the test executables: a QApplication on the offscreen
// platform, so widget tests run without a display, then every test.

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("PageforagerTests"));
    QApplication::setOrganizationName(QStringLiteral("Pageforager"));
    return RUN_ALL_TESTS();
}

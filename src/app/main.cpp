// Pageforager's entry: wiring only. The document window arrives with the
// document layer; until then the application opens a placeholder window.

#include "kit/strings/LocalizedStrings.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pageforager"));
    QApplication::setOrganizationName(QStringLiteral("Pageforager"));
    QApplication::setApplicationVersion(QStringLiteral(PF_VERSION));

    QMainWindow window;
    window.setWindowTitle(kit::localizedString(QStringLiteral("Untitled")));
    auto *label = new QLabel(QStringLiteral("Pageforager %1").arg(QApplication::applicationVersion()));
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(800, 600);
    window.show();
    return app.exec();
}

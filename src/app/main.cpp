#include "mainwindow/frmLogo1.h"
#include "mainwindow/MDIStart.h"
#include "mainwindow/PreviewGrab.h"
#include "platform/Dialogs.h"
#include "resources_init.h"

#include <memory>
#include <QApplication>
#include <QDir>
#include <QFileInfo>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // A name, not a display name: Qt would add a display name to every window caption.
    QApplication::setApplicationName(QStringLiteral("Quorvex"));
    initQuorvexResources();

    // Without its inventory every part of the window would fail on its own; say once what is wrong
    // and how to mend it instead.
    if (!QFileInfo(QDir::current(), QStringLiteral("quorvex.dat")).isFile()) {
        platform::Dialogs::message(
            nullptr, QStringLiteral("Quorvex Network Monitor v1.03"),
            QStringLiteral("Quorvex cannot find its inventory file quorvex.dat in the folder\n\n%1\n\n"
                           "Quorvex opens quorvex.dat in the folder it is started in. To create an empty "
                           "inventory there, run this command in that folder:\n\n"
                           "    quorvex-db init quorvex.dat\n\n"
                           "(or \"quorvex-db demo quorvex.dat\" for a demo inventory to explore), then start "
                           "Quorvex again.")
                .arg(QDir::toNativeSeparators(QDir::currentPath())),
            QMessageBox::Critical);
        return 1;
    }

    frmLogo1 *window = frmLogo1::open();
    std::unique_ptr<MDIStart> frame(window->frame());
    mainwindow::grabPreviewsIfAsked(window);
    return app.exec();
}

#include "app/StartOptions.h"
#include "mainwindow/frmLogo1.h"
#include "mainwindow/MDIStart.h"
#include "mainwindow/PreviewGrab.h"
#include "mainwindow/StartCheck.h"
#include "resources_init.h"

#include <memory>
#include <QApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QTextStream out(stdout);
    const startup::StartOptions options = startup::parseStartOptions(argc, argv, out);
    if (options.exitCode)
        return *options.exitCode;
    QApplication app(argc, argv);
    // A name, not a display name: Qt would add a display name to every window caption.
    QApplication::setApplicationName(QStringLiteral("Quorvex"));
    initQuorvexResources();
    if (!startup::prepareDesktopStart(options))
        return 1;

    // Without a usable inventory every part of the window would fail on its own; say once what is
    // wrong and how to mend it instead.
    if (!mainwindow::inventoryReadyAtStart())
        return 1;

    frmLogo1 *window = frmLogo1::open();
    std::unique_ptr<MDIStart> frame(window->frame());
    mainwindow::grabPreviewsIfAsked(window);
    return app.exec();
}

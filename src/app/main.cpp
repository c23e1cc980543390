#include "mainwindow/frmLogo1.h"
#include "mainwindow/MDIStart.h"
#include "mainwindow/PreviewGrab.h"
#include "mainwindow/StartCheck.h"
#include "platform/Dialogs.h"
#include "resources_init.h"

#include <memory>
#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvex"));
    initQuorvexResources();

    // Without a usable inventory every part of the window would fail on its own; say once what is
    // wrong and how to mend it instead.
    if (!mainwindow::inventoryReadyAtStart())
        return 1;

    frmLogo1 *window = frmLogo1::open();
    std::unique_ptr<MDIStart> frame(window->frame());
    mainwindow::grabPreviewsIfAsked(window);
    return app.exec();
}

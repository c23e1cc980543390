#include "MDIStart.h"

#include "platform/Twips.h"

MDIStart::MDIStart(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MDIStart"));
    setWindowTitle(QStringLiteral("Quorvex Network Monitor v1.03"));
    setAccessibleName(windowTitle());
    // The application workspace colour of the system palette (what an MDI area shows).
    QPalette pal = palette();
    pal.setBrush(QPalette::Window, pal.brush(QPalette::Dark));
    setPalette(pal);
    setAutoFillBackground(true);
    resize(platform::px(9495), platform::px(6825));
}

#include "mainwindow/frmLogo1.h"
#include "resources_init.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    initQuorvexResources();
    frmLogo1::open();
    const int code = app.exec();
    return code;
}

#include <QApplication>
#include <QLabel>

#include "resources_init.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    initQuorvexResources();
    QLabel placeholder(QStringLiteral("Quorvex Network Monitor"));
    placeholder.show();
    return app.exec();
}

#include "Channels.h"
#include "DbTool.h"

#include <cstdio>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int status = dbtool::run(app.arguments().mid(1), out, err);
    // A command that waits for a server ends the event loop itself.
    return status == dbtool::Pending ? app.exec() : status;
}

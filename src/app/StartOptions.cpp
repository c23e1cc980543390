#include "StartOptions.h"

#include "dbtool/DbTool.h"
#include "platform/Dialogs.h"
#include "platform/Pictures.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QStandardPaths>
#include <QTextStream>

namespace startup {

namespace {

const QString caption = QStringLiteral("Quorvex Network Monitor v1.03");
const QString inventoryName = QStringLiteral("quorvex.dat");

} // namespace

StartOptions parseStartOptions(int argc, char **argv, QTextStream &out)
{
    StartOptions options;
    for (int i = 1; i < argc; ++i) {
        const QString word = QString::fromLocal8Bit(argv[i]);
        if (word == QLatin1String("--help") || word == QLatin1String("-h")) {
            out << QStringLiteral(
                       "usage: quorvex [--data-folder]\n\n"
                       "Quorvex Network Monitor: an inventory of the devices of a local network, a monitor "
                       "that\nprobes them with ICMP echo, and network tools.\n\n"
                       "Quorvex opens quorvex.dat in the folder it is started in and writes its logs there.\n"
                       "Create an inventory with: quorvex-db init quorvex.dat\n\n"
                       "  --data-folder   work in $QUORVEX_HOME, or else in ~/.local/share/quorvex\n"
                       "                  ($XDG_DATA_HOME/quorvex), creating it with an empty inventory\n"
                       "                  on the first start (the desktop menu entry does this)\n"
                       "  --version       print the version\n"
                       "  --help          print this text\n")
                << Qt::flush;
            options.exitCode = 0;
            return options;
        }
        if (word == QLatin1String("--version")) {
            out << QStringLiteral("quorvex 1.03\n") << Qt::flush;
            options.exitCode = 0;
            return options;
        }
        if (word == QLatin1String("--data-folder"))
            options.dataFolder = true;
    }
    return options;
}

QString dataFolderPath()
{
    const QString home = qEnvironmentVariable("QUORVEX_HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(home);
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/quorvex"));
}

bool enterDataFolder(QWidget *parent)
{
    const QString folder = dataFolderPath();
    const QString shown = QDir::toNativeSeparators(folder);
    if (!QDir().mkpath(folder) || !QDir::setCurrent(folder)) {
        platform::Dialogs::message(parent, caption,
                                   QStringLiteral("Quorvex cannot use the folder\n\n%1\n\nfor its inventory "
                                                  "and logs: it cannot be created or opened. Set "
                                                  "QUORVEX_HOME to a folder you may write to.")
                                       .arg(shown),
                                   QMessageBox::Critical);
        return false;
    }
    if (QFileInfo::exists(inventoryName))
        return true;

    QString error;
    if (!dbtool::createEmpty(inventoryName, false, &error)) {
        platform::Dialogs::message(parent, caption,
                                   QStringLiteral("Quorvex cannot create its inventory in the folder\n\n"
                                                  "%1\n\n%2")
                                       .arg(shown, error),
                                   QMessageBox::Critical);
        return false;
    }
    platform::Dialogs::message(
        parent, caption,
        QStringLiteral("Welcome to Quorvex. Quorvex has made a new, empty inventory for you in the folder\n\n"
                       "%1\n\nAdd your domains and devices on the Editor panel; the Monitor panel then tests "
                       "the devices you queue for testing. The inventory (quorvex.dat) and the logs stay in "
                       "this folder.")
            .arg(shown),
        QMessageBox::Information);
    return true;
}

bool prepareDesktopStart(const StartOptions &options)
{
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quorvex.Quorvex"));
    platform::useDirectIconStyle();
    QStringList icons;
    for (const int size : {16, 22, 32, 48, 64, 128, 256})
        icons.append(QStringLiteral(":/appicon/quorvex-%1.png").arg(size));
    QApplication::setWindowIcon(platform::pngIcon(icons));
    return !options.dataFolder || enterDataFolder();
}

} // namespace startup

#include "StartCheck.h"

#include "platform/Dialogs.h"
#include "store/Schema.h"

#include <QDir>
#include <QFileInfo>

namespace mainwindow {

QString startProblem(const QString &fileName)
{
    const QFileInfo info(QDir::current(), fileName);
    const QString folder = QDir::toNativeSeparators(info.absolutePath());
    if (!info.exists()) {
        return QStringLiteral("Quorvex cannot find its inventory file %1 in the folder\n\n%2\n\n"
                              "Quorvex opens %1 in the folder it is started in. To create an empty "
                              "inventory there, run this command in that folder:\n\n"
                              "    quorvex-db init %1\n\n"
                              "(or \"quorvex-db demo %1\" for a demo inventory to explore), then start "
                              "Quorvex again.")
            .arg(info.fileName(), folder);
    }
    const QStringList problems = store::checkSchema(info.absoluteFilePath());
    if (problems.isEmpty())
        return {};
    QString advice;
    if (info.isDir())
        advice = QStringLiteral("Rename or remove the folder %1, then run \"quorvex-db init %1\" in %2 to "
                                "create an empty inventory.")
                     .arg(info.fileName(), folder);
    else
        advice = QStringLiteral("\"quorvex-db check %1\", run in that folder, checks the file the same way.")
                     .arg(info.fileName());
    return QStringLiteral("Quorvex cannot use its inventory file %1 in the folder\n\n%2\n\n%3\n\n%4")
        .arg(info.fileName(), folder, problems.join(QLatin1Char('\n')), advice);
}

bool inventoryReadyAtStart()
{
    const QString problem = startProblem();
    if (problem.isEmpty())
        return true;
    platform::Dialogs::message(nullptr, QStringLiteral("Quorvex Network Monitor v1.03"), problem,
                               QMessageBox::Critical);
    return false;
}

} // namespace mainwindow

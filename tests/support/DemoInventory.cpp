#include "DemoInventory.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace testsupport {

bool copyDemoInventory(const QString &folder, const QString &fileName)
{
    static QTemporaryDir master;
    static bool made = false;
    const QString source = master.filePath(QStringLiteral("demo.dat"));
    if (!made) {
        QString output;
        if (runDbTool({QStringLiteral("demo"), source}, &output) != 0) {
            qWarning("quorvex-db demo failed: %s", qPrintable(output));
            return false;
        }
        made = true;
    }
    const QString target = QDir(folder).filePath(fileName);
    QFile::remove(target);
    return QFile::copy(source, target) && QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace testsupport

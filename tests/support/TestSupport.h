#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A fresh working folder for one test: the program writes its files by bare name into the current
// folder, so each test case runs inside one of these. The previous folder is restored on destruction.
class WorkingFolder
{
public:
    WorkingFolder();
    ~WorkingFolder();
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// Runs `quorvex-db` with the given arguments; returns its exit code and puts its output in `output`.
int runDbTool(const QStringList &arguments, QString *output = nullptr);

// Reads a whole file as Latin-1 text (the program's own file encoding).
QString readLatin1(const QString &path);

} // namespace testsupport

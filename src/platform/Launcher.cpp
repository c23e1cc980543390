#include "Launcher.h"

#include <QApplication>
#include <QProcess>

namespace platform {

namespace {
std::function<bool(const QString &, const QStringList &)> &fakeStarter()
{
    static std::function<bool(const QString &, const QStringList &)> fn;
    return fn;
}
int beeps = 0;
} // namespace

bool Launcher::startDetached(const QString &program, const QStringList &arguments)
{
    if (fakeStarter())
        return fakeStarter()(program, arguments);
    return QProcess::startDetached(program, arguments);
}

void Launcher::setForTest(std::function<bool(const QString &, const QStringList &)> fake)
{
    fakeStarter() = std::move(fake);
}

void beep()
{
    ++beeps;
    QApplication::beep();
}

int beepCount()
{
    return beeps;
}

} // namespace platform

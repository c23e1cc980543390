// Times a download and an upload of one file through the FTP control against the server named on the
// command line, and reports the throughput and the peak memory of the process.
//   bench_ftp_transfer SERVER REMOTE_FILE LOCAL_FILE UPLOAD_NAME
#include "platform/FtpControl.h"

#include <cstdio>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <sys/resource.h>

namespace {

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: bench_ftp_transfer SERVER REMOTE_FILE LOCAL_FILE UPLOAD_NAME\n");
        return 2;
    }
    platform::FtpControl control;
    control.setURL(args[1]);
    int failures = 0;
    QObject::connect(&control, &platform::FtpControl::StateChanged, &app, [&](int state) {
        if (state == platform::FtpControl::Error) {
            ++failures;
            std::fprintf(stderr, "error %d: %s\n", control.ResponseCode(),
                         qPrintable(control.ResponseInfo()));
        }
    });
    QElapsedTimer clock;
    const QStringList operations = {QStringLiteral("GET ") + args[2] + QLatin1Char(' ') + args[3],
                                    QStringLiteral("PUT ") + args[3] + QLatin1Char(' ') + args[4]};
    int step = -1;
    const auto next = [&] {
        if (step >= 0) {
            const double seconds = clock.nsecsElapsed() / 1e9;
            const double mib = QFileInfo(args[3]).size() / (1024.0 * 1024.0);
            std::printf("%-8s %.1f MiB in %.3f s = %.1f MiB/s\n", step == 0 ? "download" : "upload", mib,
                        seconds, mib / seconds);
        }
        if (++step == operations.size()) {
            std::printf("peak RSS %.1f MiB\n", peakMiB());
            app.exit(failures ? 1 : 0);
            return;
        }
        clock.start();
        if (control.Execute(operations[step]))
            app.exit(1);
    };
    // The first request also logs in; it is left out of the timing.
    QObject::connect(&control, &platform::FtpControl::executingEnded, &app,
                     [&] { QTimer::singleShot(0, &app, next); });
    control.Execute(QStringLiteral("PWD"));
    return app.exec();
}

// Start-up to the first painted main window, as a process of its own, beside a bare Qt window of the
// same size: `bench_startup --quorvex` starts the program as src/app/main.cpp does (on quorvex.dat of
// the working folder), `bench_startup --bare WxH` shows an empty QMainWindow of that size, and
// `bench_startup --size` prints the size of the program's main window.
// Each ends the process as soon as its window's first paint has reached the screen, so that the
// process's whole run is the time a person waits for the window. bench/startup.sh times both,
// interleaved, with bench/rounds.py. Without an argument it runs a Google Benchmark case that starts
// both windows in this process (after the first of each, warm).
#include "app/StartOptions.h"
#include "mainwindow/frmLogo1.h"
#include "mainwindow/MDIStart.h"
#include "mainwindow/StartCheck.h"
#include "platform/Dialogs.h"
#include "resources_init.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>
#include <unistd.h>

namespace {

// Ends the process right after the watched window's first paint has been flushed.
class FirstPaint final : public QObject
{
public:
    explicit FirstPaint(QWidget *window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, [] { ::_exit(0); });
        }
        return false;
    }

private:
    bool m_seen = false;
};

int startQuorvex(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvex"));
    initQuorvexResources();
    platform::Dialogs::setNonInteractive(true);
    if (!startup::prepareDesktopStart(startup::StartOptions{}) || !mainwindow::inventoryReadyAtStart())
        return 1;
    frmLogo1 *window = frmLogo1::open();
    FirstPaint paint(window->frame());
    std::unique_ptr<MDIStart> frame(window->frame());
    return app.exec();
}

int printSize(int argc, char **argv)
{
    QApplication app(argc, argv);
    initQuorvexResources();
    platform::Dialogs::setNonInteractive(true);
    if (!mainwindow::inventoryReadyAtStart())
        return 1;
    std::unique_ptr<MDIStart> frame(frmLogo1::open()->frame());
    std::printf("%dx%d\n", frame->width(), frame->height());
    return 0;
}

int startBare(int argc, char **argv, const char *size)
{
    QApplication app(argc, argv);
    QMainWindow window;
    int width = 0, height = 0;
    if (std::sscanf(size, "%dx%d", &width, &height) != 2)
        return 2;
    window.resize(width, height);
    FirstPaint paint(&window);
    window.show();
    return app.exec();
}

void BM_MainWindowShown(benchmark::State &state)
{
    for (auto _ : state) {
        frmLogo1 *window = frmLogo1::open();
        window->frame()->repaint();
        state.PauseTiming();
        delete window->frame();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MainWindowShown)->Unit(benchmark::kMillisecond);

void BM_BareWindowShown(benchmark::State &state)
{
    for (auto _ : state) {
        auto *window = new QMainWindow;
        window->resize(633, 485);
        window->show();
        window->repaint();
        state.PauseTiming();
        delete window;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareWindowShown)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--quorvex") == 0)
        return startQuorvex(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--bare") == 0)
        return startBare(argc, argv, argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "--size") == 0)
        return printSize(argc, argv);
    QApplication app(argc, argv);
    initQuorvexResources();
    platform::Dialogs::setNonInteractive(true);
    if (!mainwindow::inventoryReadyAtStart())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

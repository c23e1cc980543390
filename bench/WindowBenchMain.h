#pragma once

// The main() of a benchmark that drives windows: an offscreen application unless a platform is
// chosen, dialogs that never wait for a person, then the registered benchmarks.
#include "platform/Dialogs.h"

#include <benchmark/benchmark.h>
#include <QApplication>

namespace bench {

inline int runWindowBenchmarks(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::Dialogs::setNonInteractive(true);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench

#pragma once

// The main() of the benchmarks: Google Benchmark over the command line, and,
// for benchmarks that need Qt's GUI side (fonts, images, text layout, scenes),
// an offscreen application of the kind they name around it.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QtGlobal>

namespace pfbench {

inline int runBenchmarks(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

template <class Application = QGuiApplication>
int runBenchmarksInApplication(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    return runBenchmarks(argc, argv);
}

} // namespace pfbench

// Start-up to a shown window: the pageforager program started as a person
// starts it (no arguments, the offscreen platform), until its first
// document window has painted. The program says so itself when
// PF_EXIT_WHEN_SHOWN is set, and ends.
//
//     build/bench/bench_startup
//
// BM_StartupToShownWindow: wall time per start, from fork to the program's
// exit right after its first paint; "in_process_ms" is the part from main()
// to that paint, as the program measured it. Goal: under 0.4 s.

#include "support/BenchMain.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

QString programPath()
{
    // bench/ and src/app/ sit side by side in the build tree.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../src/app/pageforager");
}

void BM_StartupToShownWindow(benchmark::State &state)
{
    const QString program = programPath();
    if (!QFileInfo(program).isExecutable()) {
        state.SkipWithError("build the pageforager target first");
        return;
    }
    // A home of its own: no recent documents, settings or caches of the
    // user's play a part.
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("PF_EXIT_WHEN_SHOWN"), QStringLiteral("1"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    // Nor a running instance, which would take the start over.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    static const QRegularExpression shown(QStringLiteral("shown after ([0-9.]+) ms"));
    double inProcess = 0;
    double wall = 0;
    int runs = 0;
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(environment);
        QElapsedTimer timer;
        timer.start();
        process.start(program, {});
        if (!process.waitForFinished(30000) || process.exitCode() != 0) {
            state.SkipWithError("the program did not end after showing its window");
            return;
        }
        wall += double(timer.nsecsElapsed()) / 1e6;
        const QRegularExpressionMatch match = shown.match(QString::fromUtf8(process.readAllStandardOutput()));
        if (!match.hasMatch()) {
            state.SkipWithError("the program showed no window");
            return;
        }
        inProcess += match.captured(1).toDouble();
        ++runs;
    }
    if (runs) {
        state.counters["wall_ms"] = wall / runs;
        state.counters["in_process_ms"] = inProcess / runs;
    }
}

} // namespace

BENCHMARK(BM_StartupToShownWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return pfbench::runBenchmarks(argc, argv);
}

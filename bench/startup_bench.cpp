// The desktop program's start-up with a large archive: the time from making
// the main window to its showing with the archive's index loaded (the
// designed one-second wait before the start-up step left out), and the
// resident memory once idle.
// Run offscreen: QT_QPA_PLATFORM=offscreen build/bench/bench_startup [ENTRIES]

#include "BenchIndex.h"
#include "app/MainWindow.h"
#include "store/Archive.h"
#include "support/EngineAccess.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QFile>

#include <chrono>
#include <cstdio>

using namespace brimwell;

namespace {

void writeData(const std::filesystem::path& dir, std::size_t entries)
{
    QuietObserver quiet;
    Engine engine(dir, quiet);
    engine.StartUp();
    Configuration c = engine.config();
    c.settings.CheckAtStartup = false;
    c.accounts.ResetWorking();
    c.accounts.Working.Name = "Home";
    c.accounts.Working.Server = "127.0.0.1";
    c.accounts.Working.UserName = "home";
    c.accounts.AddWorking();
    engine.ApplyConfiguration(c);
    engine.SaveAtClose();

    // Entries not in the mailbox, so no mailbox file is needed.
    TvxMailMessages index = bench::MakeIndex(entries, false);
    index.SaveIndex(ArchivePaths(dir).index);
}

// Notes when a window first shows.
class ShowClock : public QObject {
public:
    std::chrono::steady_clock::time_point shown{};

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Show && shown == std::chrono::steady_clock::time_point{})
            shown = std::chrono::steady_clock::now();
        return false;
    }
};

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const std::size_t entries = argc > 1 ? std::size_t(std::atol(argv[1])) : 100000;
    test::TempDir data;
    writeData(data.path(), entries);
    const long before = residentKiB();
    {
        QuietObserver quiet;
        Engine engine(data.path(), quiet);
        const auto t = std::chrono::steady_clock::now();
        engine.StartUp();
        std::printf("the engine's start-up alone (settings, lists, index): %.1f ms\n",
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count());
    }

    const auto start = std::chrono::steady_clock::now();
    ui::TForm1 window(data.path());
    ShowClock clock;
    window.installEventFilter(&clock);
    window.OnTimerCheckStartup();
    // The start-up step runs on the engine's thread; it is done once the
    // window has all it asked for.
    while (!window.StartupDone() || !window.Host().Idle())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const auto ms = [&](auto until) { return std::chrono::duration<double, std::milli>(until - start).count(); };
    const double shownMs = ms(clock.shown);
    const double readyMs = ms(std::chrono::steady_clock::now());
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();

    std::printf("archive of %zu entries (%zu loaded): window shown %.1f ms after it was made, start-up step done "
                "after %.1f ms\n",
                entries, window.Host().EngineForTests().index().size(), shownMs, readyMs);
    std::printf("resident memory: %ld KiB before, %ld KiB idle with the window\n", before, residentKiB());
    return window.isVisible() ? 0 : 1;
}

// The desktop program's start-up with a large archive: the time from making
// the main window to its showing and to the end of the start-up step, with
// the archive's index opened (the designed one-second wait before the
// start-up step left out), and the resident memory once idle; then the
// archive window opened on it: the time until its first rows are drawn,
// and the resident memory with it open.
// Run offscreen: QT_QPA_PLATFORM=offscreen build/bench/bench_startup [ENTRIES]

#include "BenchArchive.h"
#include "app/MainWindow.h"
#include "archive/ArchiveWindow.h"
#include "controls/TvxListView.h"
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
    bench::WriteSettings(dir, 110);  // nothing is fetched: no check at start-up
    bench::WriteArchive(dir, entries);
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

    std::printf("archive of %zu entries (%zu loaded, index file %.0f MiB): window shown %.1f ms after it was made, "
                "start-up step done after %.1f ms\n",
                entries, window.Host().EngineForTests().index().size(),
                static_cast<double>(std::filesystem::file_size(ArchivePaths(data.path()).index)) / (1 << 20), shownMs,
                readyMs);
    std::printf("resident memory: %ld KiB before, %ld KiB idle with the window\n", before, residentKiB());

    // The archive window, as its tool button opens it, until its rows are
    // in and drawn.
    const auto opening = std::chrono::steady_clock::now();
    ui::TfrmArchive archive(window.Host(), &window);
    bool filled = false;
    QObject::connect(&archive, &ui::TfrmArchive::Filled, [&] { filled = true; });
    archive.show();
    while (!filled)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    archive.List().viewport()->repaint();
    const double rowsMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - opening).count();
    std::printf("archive window: %d rows, the first drawn %.1f ms after it was opened; resident memory %ld KiB\n",
                archive.List().model()->rowCount(), rowsMs, residentKiB());
    return window.isVisible() ? 0 : 1;
}

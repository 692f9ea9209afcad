// The archive window's model and search on an archive of 100,000 and of
// 1,000,000 entries read from its file, as the window gets them: filling
// the model and reading its first screen of rows, narrowing the rows as a
// user types a search (the first keystroke alone, and all eleven), and
// sorting by date (100,000). The window must show its first rows at once
// and answer a keystroke within 50 ms.
#include "BenchArchive.h"
#include "archive/ArchiveModel.h"
#include "controls/ListSortProxy.h"
#include "store/Archive.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>

namespace {

using namespace brimwell;
using namespace brimwell::ui;

const std::filesystem::path kFolder = std::filesystem::temp_directory_path() / "brimwell-bench-archive";

// The index as the window's copy holds it: read from its file, its entries
// noted (the engine's copy for the window does that).
std::shared_ptr<const TvxMailMessages> archiveOf(std::size_t entries)
{
    static std::map<std::size_t, std::shared_ptr<const TvxMailMessages>> made;
    if (auto found = made.find(entries); found != made.end())
        return found->second;
    const std::filesystem::path folder = kFolder / std::to_string(entries);
    bench::WriteArchive(folder, entries);
    TvxMailMessages index;
    index.LoadIndex(ArchivePaths(folder).index);
    auto copy = std::make_shared<const TvxMailMessages>(index);
    made[entries] = copy;
    return copy;
}

// What the list draws of its first screen of rows.
void firstScreen(const ArchiveModel& model)
{
    for (int row = 0; row < std::min(40, model.rowCount()); ++row)
        for (int column = 0; column < ArchiveModel::ColumnCount; ++column)
            benchmark::DoNotOptimize(model.data(model.index(row, column), Qt::DisplayRole));
}

void BM_FillAndFirstRows(benchmark::State& state)
{
    const auto index = archiveOf(static_cast<std::size_t>(state.range(0)));  // made outside the timing
    ArchiveModel model;
    for (auto _ : state) {
        model.Fill(index, true, 46000.0);
        firstScreen(model);
    }
    state.counters["rows"] = model.rowCount();
}
BENCHMARK(BM_FillAndFirstRows)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The first keystroke of a search: every listed row is searched.
void BM_FirstKeystroke(benchmark::State& state)
{
    ArchiveModel model;
    model.Fill(archiveOf(static_cast<std::size_t>(state.range(0))), true, 46000.0);
    for (auto _ : state) {
        model.SetSearchText(QStringLiteral("q"));
        benchmark::DoNotOptimize(model.rowCount());
        state.PauseTiming();
        model.SetSearchText(QString());
        state.ResumeTiming();
    }
    state.counters["rows found"] = [&] {
        model.SetSearchText(QStringLiteral("q"));
        return model.rowCount();
    }();
}
BENCHMARK(BM_FirstKeystroke)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Each keystroke of "number 4242" narrows the rows: the time is for all
// eleven.
void BM_TypeSearch(benchmark::State& state)
{
    ArchiveModel model;
    model.Fill(archiveOf(static_cast<std::size_t>(state.range(0))), true, 46000.0);
    const QString typed = QStringLiteral("number 4242");
    for (auto _ : state) {
        for (qsizetype n = 1; n <= typed.size(); ++n)
            model.SetSearchText(typed.left(n));
        benchmark::DoNotOptimize(model.rowCount());
        state.PauseTiming();
        model.SetSearchText(QString());
        state.ResumeTiming();
    }
    state.counters["keystrokes"] = static_cast<double>(typed.size());
}
BENCHMARK(BM_TypeSearch)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_SortByDate(benchmark::State& state)
{
    ArchiveModel model;
    model.Fill(archiveOf(static_cast<std::size_t>(state.range(0))), true, 46000.0);
    ListSortProxy sorted;  // the list's own order
    sorted.setSourceModel(&model);
    for (auto _ : state) {
        sorted.sort(ArchiveModel::Date, Qt::AscendingOrder);
        sorted.sort(-1);
    }
}
BENCHMARK(BM_SortByDate)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(kFolder, ec);
    return 0;
}

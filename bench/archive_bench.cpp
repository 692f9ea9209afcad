// The archive window's model and search on 100,000 entries: filling the
// rows from the index, narrowing them as a user types a search, and
// sorting by date. The window must open within a second and filter without
// a visible pause.
#include "archive/ArchiveModel.h"
#include "controls/ListSortProxy.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

using namespace brimwell;
using namespace brimwell::ui;

constexpr std::size_t kEntries = 100000;

const TvxMailMessages& index100k()
{
    static const TvxMailMessages index = [] {
        TvxMailMessages index;
        for (std::size_t i = 0; i < kEntries; ++i) {
            index.ResetWorkingMessage(46000.0);
            auto& m = index.Working;
            m.Account = i % 4 ? "Home" : "Work";
            m.DateText = std::to_string(1 + i % 28) + "/" + std::to_string(1 + i % 12) + "/2026";
            m.FromName = "Sender " + std::to_string(i % 977);
            m.FullFrom = m.FromName + " <sender" + std::to_string(i % 977) + "@example.org>";
            m.SizeText = std::to_string(1 + i % 300) + "KB";
            m.Status = i % 3 ? kStatusClean : kStatusJunk;
            m.Subject = "Subject line of message number " + std::to_string(i);
            m.ToList = "me@example.org";
            m.MessageID = "UID" + std::to_string(i * 7919);
            m.StatusCode = i % 3 ? 2 : 3;
            index.AddWorkingMessage();
        }
        return index;
    }();
    return index;
}

void BM_FillRows(benchmark::State& state)
{
    const TvxMailMessages& index = index100k();  // built outside the timing
    ArchiveModel model;
    for (auto _ : state) {
        model.Fill(index, true, 46000.0);
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["rows"] = model.rowCount();
}
BENCHMARK(BM_FillRows)->Unit(benchmark::kMillisecond);

// Each keystroke of "number 4242" filters the whole list again.
void BM_TypeSearch(benchmark::State& state)
{
    ArchiveModel model;
    model.Fill(index100k(), true, 46000.0);
    ArchiveSearch search;
    search.setSourceModel(&model);
    const QString typed = QStringLiteral("number 4242");
    for (auto _ : state) {
        for (qsizetype n = 1; n <= typed.size(); ++n)
            search.SetSearchText(typed.left(n));
        benchmark::DoNotOptimize(search.rowCount());
        search.SetSearchText(QString());
    }
    state.counters["keystrokes"] = static_cast<double>(typed.size());
}
BENCHMARK(BM_TypeSearch)->Unit(benchmark::kMillisecond);

void BM_SortByDate(benchmark::State& state)
{
    ArchiveModel model;
    model.Fill(index100k(), true, 46000.0);
    ArchiveSearch search;
    search.setSourceModel(&model);
    ListSortProxy sorted;  // the list's own order, over the search
    sorted.setSourceModel(&search);
    for (auto _ : state) {
        sorted.sort(ArchiveModel::Date, Qt::AscendingOrder);
        sorted.sort(-1);
    }
}
BENCHMARK(BM_SortByDate)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

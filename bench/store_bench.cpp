// The message index: loading and saving 100,000 entries next to plain file
// I/O of the same bytes, and lookups by id in a large index.
#include "common/FileIo.h"
#include "store/MailMessages.h"
#include "BenchIndex.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

using namespace brimwell;

TvxMailMessages makeIndex(std::size_t n) { return bench::MakeIndex(n); }

const std::filesystem::path kFile = std::filesystem::temp_directory_path() / "brimwell-bench.idx";

void BM_IndexSave(benchmark::State& state)
{
    TvxMailMessages index = makeIndex(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        index.Edit(0);  // the whole file each time, as after a change in place
        index.SaveIndex(kFile);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(kFile)));
}

// Loads into a fresh index each time, as at start-up (letting go of the
// one before is not part of loading), then does what after asks.
void loadFresh(benchmark::State& state, void (*after)(const TvxMailMessages&))
{
    makeIndex(static_cast<std::size_t>(state.range(0))).SaveIndex(kFile);
    for (auto _ : state) {
        state.PauseTiming();
        auto index = std::make_unique<TvxMailMessages>();
        state.ResumeTiming();
        index->LoadIndex(kFile);
        after(*index);
        state.PauseTiming();
        index.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(kFile)));
}

void BM_IndexLoad(benchmark::State& state)
{
    loadFresh(state, [](const TvxMailMessages&) {});
}

// Loading and then one lookup by id, as a check does: the id table is
// built at the first lookup.
void BM_IndexLoadAndFind(benchmark::State& state)
{
    loadFresh(state, [](const TvxMailMessages& index) { benchmark::DoNotOptimize(index.Find("no such id")); });
}

// The same bytes with nothing but file I/O: the floor to compare against.
void BM_PlainWrite(benchmark::State& state)
{
    const std::string bytes = makeIndex(static_cast<std::size_t>(state.range(0))).IndexBytes();
    for (auto _ : state)
        WriteFileAtomically(kFile, bytes);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

void BM_PlainRead(benchmark::State& state)
{
    makeIndex(static_cast<std::size_t>(state.range(0))).SaveIndex(kFile);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadFileBytes(kFile));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(kFile)));
}

// 10,000 lookups by id in an index of 200,000 entries.
void BM_Lookup10kIn200k(benchmark::State& state)
{
    TvxMailMessages index = makeIndex(200000);
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < 10000; ++i)
        ids.push_back("UID" + std::to_string((i * 20 + 7) * 7919) + "-0123456789abcdef");
    for (auto _ : state)
        for (const auto& id : ids)
            benchmark::DoNotOptimize(index.Find(id));
}

BENCHMARK(BM_IndexSave)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexLoad)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexLoadAndFind)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lookup10kIn200k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

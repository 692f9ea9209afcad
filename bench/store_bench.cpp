// The message index: opening an index of 100,000 and of 1,000,000 entries
// (and then its first lookup by id, which reads the records) next to
// plain file I/O of the same bytes, with the resident memory each adds;
// saving 100,000 entries; and lookups by id in a large index.
#include "BenchArchive.h"
#include "BenchIndex.h"
#include "common/FileIo.h"
#include "store/Archive.h"
#include "store/MailMessages.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

using namespace brimwell;

TvxMailMessages makeIndex(std::size_t n) { return bench::MakeIndex(n); }

const std::filesystem::path kFile = std::filesystem::temp_directory_path() / "brimwell-bench.idx";
const std::filesystem::path kFolder = std::filesystem::temp_directory_path() / "brimwell-bench-store";

// An archive's index file of n entries of the usual size (about 240 bytes).
std::filesystem::path indexOf(std::size_t n)
{
    static std::size_t written = 0;
    if (written != n) {
        bench::WriteArchive(kFolder, n);
        written = n;
    }
    return ArchivePaths(kFolder).index;
}

long residentKiB()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    long kib = -1;
    char line[256];
    while (status && std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmRSS:", 6) == 0)
            kib = std::atol(line + 6);
    if (status)
        std::fclose(status);
    return kib;
}

void BM_IndexSave(benchmark::State& state)
{
    TvxMailMessages index = makeIndex(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        index.Edit(0);  // the whole file each time, as after a change in place
        index.SaveIndex(kFile);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(kFile)));
}

// Opens the file into a fresh index each time, as at start-up (letting go
// of the one before is not part of it), then does what after asks. The
// resident memory the index adds is the largest seen.
void loadFresh(benchmark::State& state, void (*after)(const TvxMailMessages&))
{
    const std::filesystem::path file = indexOf(static_cast<std::size_t>(state.range(0)));
    long added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto index = std::make_unique<TvxMailMessages>();
        ::malloc_trim(0);  // what earlier runs freed goes back, so that it is not counted as reused
        const long before = residentKiB();
        state.ResumeTiming();
        index->LoadIndex(file);
        after(*index);
        state.PauseTiming();
        added = std::max(added, residentKiB() - before);
        index.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(file)));
    state.counters["file MiB"] = static_cast<double>(std::filesystem::file_size(file)) / (1 << 20);
    state.counters["resident MiB"] = static_cast<double>(added) / 1024;
}

void BM_IndexLoad(benchmark::State& state)
{
    loadFresh(state, [](const TvxMailMessages&) {});
}

// Opening and then one lookup by id, as a check does: the lookup reads the
// records and builds the id table.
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
    const std::filesystem::path file = indexOf(static_cast<std::size_t>(state.range(0)));
    long added = 0;
    for (auto _ : state) {
        ::malloc_trim(0);
        const long before = residentKiB();
        const std::string bytes = ReadFileBytes(file);
        added = std::max(added, residentKiB() - before);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(file)));
    state.counters["resident MiB"] = static_cast<double>(added) / 1024;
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
BENCHMARK(BM_IndexLoad)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexLoadAndFind)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lookup10kIn200k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(kFolder, ec);
    std::filesystem::remove(kFile, ec);
    return 0;
}

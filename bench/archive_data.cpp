// Writes a data folder whose archive holds N entries (see BenchArchive.h),
// with one account on 127.0.0.1:PORT (by default a port nothing listens on),
// to try the programs on by hand:
//     build/bench/bench_archive_data /tmp/big 1000000
//     time build/cli/brimwell-cli check --data-dir /tmp/big
#include "BenchArchive.h"
#include "Servers.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_archive_data FOLDER ENTRIES [PORT]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    brimwell::bench::WriteSettings(folder, argc > 3 ? std::atoi(argv[3]) : brimwell::test::FreePort());
    brimwell::bench::WriteArchive(folder, std::strtoul(argv[2], nullptr, 10));
    return 0;
}

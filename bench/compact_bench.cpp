// Compacting a mailbox in which half the entries are deleted, next to `cp`
// copying the kept bytes. Usage: bench_compact [FOLDER] [MiB]; default 1024 MiB
// in a temporary folder, removed afterwards.
#include "store/Archive.h"
#include "store/Mailbox.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

using namespace brimwell;
namespace fs = std::filesystem;

namespace {

// Measures compacting a mailbox in which half the entries are deleted. It first builds an archive
// of entries of about 20 KB each, marked clean and marked for deletion in turn. Then it times a cp
// of as many bytes as are kept, as the floor, and then times CompactMailbox on the same archive.
// It prints both times and their ratio, then removes the folder; seconds times one call on the
// steady clock.
double seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "brimwell-compact-bench";
    const long mib = argc > 2 ? std::atol(argv[2]) : 1024;
    // The folder is removed first, so the archive holds only the entries this run appends.
    fs::remove_all(dir);
    const ArchivePaths paths(dir);
    TvxMailMessages index;
    OpenArchive(paths, index);

    std::vector<std::string> lines(256, std::string(78, 'x'));  // about 20 KB an entry
    const DateTime now = NowDateTime();
    std::int64_t total = 0, kept = 0;
    // The loop stops once total reaches mib MiB, so the last entry may overshoot; the default 1024
    // gives 1,073,741,824 bytes.
    for (int i = 0; total < mib * 1024 * 1024; ++i) {
        lines[0] = "Message-ID: <" + std::to_string(i) + "@bench>";
        const MailboxSpan span = AppendEntry(paths.mailbox, "bench@example.org", lines, now);
        index.ResetWorkingMessage(now);
        index.Working.MessageID = std::to_string(i);
        index.Working.Status = i % 2 ? kStatusDelete : kStatusClean;
        index.Working.Offset = span.Offset;
        index.Working.Length = span.Length;
        index.AddWorkingMessage();
        total += span.Length;
        // Even-numbered entries stay clean and odd ones are marked for deletion, so kept is about
        // half of total.
        if (i % 2 == 0)
            kept += span.Length;
    }
    SaveArchiveIndex(paths, index);

    // The floor: cp of a file holding as many bytes as are kept.
    const fs::path keptFile = dir / "kept.bin";
    {
        std::ifstream in(paths.mailbox, std::ios::binary);
        std::ofstream out(keptFile, std::ios::binary);
        std::vector<char> buf(1 << 20);
        // Only the count of bytes matters here; a kept of 2.5 MiB is read as 1, 1, then 0.5 MiB.
        for (std::int64_t left = kept; left > 0;) {
            const auto n = static_cast<std::streamsize>(std::min<std::int64_t>(left, buf.size()));
            in.read(buf.data(), n);
            out.write(buf.data(), n);
            left -= n;
        }
    }
    // The sync before timing leaves no earlier writes pending, so the cp's time covers only its
    // own.
    std::system("sync");
    const std::string cp = "cp " + keptFile.string() + " " + (dir / "copy.bin").string() + " && sync";
    const double cpSeconds = seconds([&] { std::system(cp.c_str()); });
    fs::remove(dir / "copy.bin");
    fs::remove(keptFile);
    std::system("sync");

    StoreReporter quiet;
    const double compactSeconds = seconds([&] {
        CompactMailbox(paths, index, quiet);
        // The sync runs inside the timing, so compaction's writes reach the disk as the cp's do
        // and the two times compare.
        std::system("sync");
    });
    std::printf("mailbox %.0f MiB, kept %.0f MiB in %zu entries\n", total / 1048576.0,
                kept / 1048576.0, index.size());
    std::printf("compact: %.3f s   cp of the kept bytes: %.3f s   ratio %.2f\n", compactSeconds,
                cpSeconds, compactSeconds / cpSeconds);
    fs::remove_all(dir);
    return 0;
}

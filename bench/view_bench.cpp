// The viewer's conversions over the HTML parts of the real messages in the
// shared corpus: HtmlToText, and sanitising with images and scripts blocked
// (what opening a message in the HTML view costs). Target: 50 MB/s each.
//
// Usage: bench_view [CORPUS_DIR]   (default: ../shared/corpus)
#include "common/FileIo.h"
#include "common/Text.h"
#include "mail/MailMessage.h"
#include "view/HtmlToText.h"
#include "view/Sanitise.h"

#include "Throughput.h"
#include "support/HtmlParts.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace brimwell;
using bench::throughput;
namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    const fs::path corpus = argc > 1 ? argv[1] : "../shared/corpus";
    std::vector<std::string> parts;
    std::size_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".eml")
            continue;
        TclMailMessage message;
        message.SetMessageSource(SplitLines(ReadFileBytes(entry.path())));
        test::CollectHtmlParts(message.Bodies, parts);
    }
    for (const auto& p : parts)
        bytes += p.size();
    if (parts.empty()) {
        std::fprintf(stderr, "no HTML parts under %s\n", corpus.c_str());
        return 1;
    }
    std::printf("%zu HTML parts, %.1f MB\n", parts.size(), bytes / 1e6);

    std::size_t sink = 0;
    const double toText = throughput(bytes, [&] {
        for (const auto& p : parts)
            sink += HtmlToText(p).size();
    });
    const double sanitise = throughput(bytes, [&] {
        for (const auto& p : parts)
            sink += SanitiseHtml(p, true, true).size();
    });
    std::printf("HtmlToText              %8.1f MB/s\n", toText);
    std::printf("SanitiseHtml (blocked)  %8.1f MB/s\n", sanitise);
    std::printf("(%zu bytes out)\n", sink);
    return 0;
}

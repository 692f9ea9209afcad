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

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace brimwell;
namespace fs = std::filesystem;

namespace {

// Best of several rounds, in MB/s.
double throughput(std::size_t bytes, const std::function<void()>& work, int rounds = 5)
{
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return bytes / best / 1e6;
}

void collectHtml(const TclMessageBodies& bodies, std::vector<std::string>& parts)
{
    for (const auto& body : bodies) {
        if (auto* text = dynamic_cast<const TclTextBody*>(body.get())) {
            if (AnsiLowerCase(text->ContentType).find("html") == std::string::npos)
                continue;
            std::string joined;
            for (const auto& line : text->Strings)
                joined += line + "\r\n";
            parts.push_back(std::move(joined));
        } else if (auto* multipart = dynamic_cast<const TclMultipartBody*>(body.get())) {
            collectHtml(multipart->Bodies, parts);
        }
    }
}

}  // namespace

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
        collectHtml(message.Bodies, parts);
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

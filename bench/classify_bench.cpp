// Classification speed on one core over the real messages of the shared
// corpus: end to end from the message's bytes to the verdict, and the
// classifier alone on messages parsed beforehand.
//
// Usage: bench_classify [CORPUS_DIR] [LEVEL]   (default: ../shared/corpus/csdmc, 2)
#include "common/FileIo.h"
#include "junk/Classifier.h"
#include "mail/MailMessage.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace brimwell;
namespace fs = std::filesystem;

namespace {

Lines messageLines(const std::string& data)
{
    Lines lines;
    AddTextStr(lines, data);
    if (!lines.empty() && lines[0].rfind("From ", 0) == 0)
        lines.erase(lines.begin());  // the mbox envelope, which POP3 never sends
    return lines;
}

double seconds(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::path("../shared/corpus/csdmc");
    const int level = argc > 2 ? std::atoi(argv[2]) : 2;
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && e.path().extension() == ".eml")
            files.push_back(ReadFileBytes(e.path()));
    if (files.empty()) {
        std::fprintf(stderr, "no messages under %s\n", dir.c_str());
        return 1;
    }
    JunkLists lists;
    TvxJunkFilters filters;
    TvxMailAccounts accounts;
    const ClassifierInput input{lists, filters, accounts, level, "Ann Smith", "asmith@example.org"};

    // Warm the pattern cache once, as the first message of a check does.
    {
        TclMailMessage m;
        m.SetMessageSource(messageLines(files[0]));
        Classify(m, input);
    }
    const int rounds = 3;
    int junk = 0;
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r)
        for (const auto& data : files) {
            TclMailMessage m;
            m.SetMessageSource(messageLines(data));
            junk += Classify(m, input).junk;
        }
    const double endToEnd = seconds(start);

    std::vector<std::unique_ptr<TclMailMessage>> parsed;
    for (const auto& data : files) {
        parsed.push_back(std::make_unique<TclMailMessage>());
        parsed.back()->SetMessageSource(messageLines(data));
    }
    start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r)
        for (const auto& m : parsed)
            Classify(*m, input);
    const double alone = seconds(start);

    const double n = static_cast<double>(files.size()) * rounds;
    std::printf("%zu messages, level %d, %d junk a round\n", files.size(), level, junk / rounds);
    std::printf("end to end (bytes to verdict)  %8.0f messages/s\n", n / endToEnd);
    std::printf("classifier alone               %8.0f messages/s\n", n / alone);
    return 0;
}

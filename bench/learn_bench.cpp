// The learning stage on the real corpus: trained on the odd-numbered
// messages, the even-numbered ones classified at a junk level with and
// without it; training and classification speed on one core; the size of a
// store of 10,000 learnt messages; bogofilter on the same split, when it is
// installed (speed and verdicts, for comparison). With --tune, the
// combining parameters and thresholds are tried over a grid on the same
// split; with --band, where the heuristics' junk stands between the stage's
// two thresholds (LearnedHeuristicsFrom), trained on the whole half and on
// smaller parts of it.
//
// Usage: bench_learn [--tune | --band] [CORPUS_DIR] [LEVEL]   (default: ../shared/corpus/csdmc, 2)
#include "common/FileIo.h"
#include "junk/Classifier.h"
#include "learn/Learner.h"
#include "learn/MessageFiles.h"
#include "learn/Tokenizer.h"
#include "mail/MailMessage.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace brimwell;
namespace fs = std::filesystem;

namespace {

// One corpus message: its raw file bytes, whether it came from the spam folder, and whether its
// file number is odd.
struct Sample {
    std::string data;
    bool junk = false;
    bool odd = false;  // the training half
};

// Processor time of this process: the machine may be shared, and the
// targets are for one core.
double cpuNow()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    // Seconds and nanoseconds are joined into one double: 2 s and 500,000,000 ns give 2.5.
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double seconds(double start) { return cpuNow() - start; }

// A corpus file may hold more than one message; only the first is used, and a file with none gives
// empty lines rather than failing.
Lines firstMessage(const std::string& data)
{
    auto messages = SplitMessageFile(data);
    return messages.empty() ? Lines{} : std::move(messages.front());
}

// TRAIN_00123.eml: the number decides the half.
std::vector<Sample> loadCorpus(const fs::path& dir)
{
    std::vector<Sample> samples;
    // ham is read first and then spam, each in directory iteration order, which std::filesystem
    // leaves unspecified; trainPart's first messages depend on that order.
    for (const char* cls : {"ham", "spam"})
        for (const auto& e : fs::directory_iterator(dir / cls)) {
            // The number is read from the first digit of the stem on, and atoi stops at the first
            // non-digit, so a stem ending in 00123 gives 123, odd, the training half.
            const std::string name = e.path().stem().string();
            const auto digits = name.find_first_of("0123456789");
            // Files whose stem has no digit belong to neither half and are left out.
            if (digits == std::string::npos)
                continue;
            samples.push_back({ReadFileBytes(e.path()), std::strcmp(cls, "spam") == 0,
                               std::atoi(name.c_str() + digits) % 2 == 1});
        }
    return samples;
}

// Verdicts counted against the folder truth: junk and clean totals, junk said to be junk, and
// clean said to be junk.
struct Tally {
    int junk = 0, junkCaught = 0, clean = 0, cleanFlagged = 0;
    // Each call counts one message in its true class; a clean message passed and a junk message
    // missed add only to the totals.
    void add(bool isJunk, bool saidJunk)
    {
        (isJunk ? junk : clean)++;
        if (isJunk && saidJunk)
            ++junkCaught;
        if (!isJunk && saidJunk)
            ++cleanFlagged;
    }
    void print(const char* what) const
    {
        // std::max(..., 1) keeps an empty class from dividing by zero, so 0 of 0 prints as 0.0 %.
        std::printf("%-26s junk caught %4d of %4d (%5.1f %%)   clean flagged %4d of %4d (%5.2f %%)\n", what, junkCaught,
                    junk, 100.0 * junkCaught / std::max(junk, 1), cleanFlagged, clean,
                    100.0 * cleanFlagged / std::max(clean, 1));
    }
};

double storeMegabytes(const fs::path& dataDir)
{
    struct stat st {};
    // Size in MiB of the store's data.mdb file, or 0 when stat fails.
    return ::stat((dataDir / kLearnFolder / "data.mdb").c_str(), &st) == 0 ? static_cast<double>(st.st_size) / 1048576 : 0;
}

std::unique_ptr<Learner> openFresh(const fs::path& dir)
{
    // Whatever an earlier step left in dir is removed first, so the learner opens empty; this also
    // deletes bogofilter's files kept under dir.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The notice Open fills in is not looked at.
    std::string notice;
    return Learner::Open(dir, notice);
}

// Learns the training half; returns the messages per second.
double train(Learner& learner, const std::vector<Sample>& samples)
{
    // The timing covers preparing each message and the single commit at the end, so the rate is
    // bytes to committed store.
    const double start = cpuNow();
    std::size_t n = 0;
    TokenStore::Batch batch(learner.Store());
    for (const auto& s : samples)
        if (s.odd) {
            const TrainingMessage t = PrepareForTraining(firstMessage(s.data));
            batch.Learn(t.key, t.tokens, s.junk ? LearnedAs::Junk : LearnedAs::Clean);
            ++n;
        }
    batch.Commit();
    return static_cast<double>(n) / seconds(start);
}

// 10,000 and more learnt messages: the corpus learnt over and over, each
// round with a vocabulary of its own (every token hash salted), so the store
// grows as if no two rounds shared a word: more than real mail makes it.
void storeSize(const std::vector<Sample>& samples, const fs::path& dir)
{
    // openFresh wipes dir, including the main training store and bogofilter's word lists, which is
    // why main calls this last.
    auto learner = openFresh(dir);
    std::size_t n = 0;
    const double start = cpuNow();
    // Only whole rounds are run, so n ends as a multiple of the corpus size: with 4,000 samples
    // three rounds give 12,000. Each round learns both halves.
    for (std::uint64_t round = 0; n < 10000; ++round) {
        TokenStore::Batch batch(learner->Store());
        for (const auto& s : samples) {
            TrainingMessage t = PrepareForTraining(firstMessage(s.data));
            // The round number on the key makes each message new to the store in every round.
            t.key += std::to_string(round);
            for (auto& token : t.tokens)
                token ^= round * 0x9E3779B97F4A7C15ULL;
            batch.Learn(t.key, t.tokens, s.junk ? LearnedAs::Junk : LearnedAs::Clean);
            ++n;
        }
        batch.Commit();
    }
    const double rate = static_cast<double>(n) / seconds(start);
    const TokenStore::Reader reader(learner->Store());
    std::printf("store of %zu learnt messages   %6.1f MB, %zu tokens (training %.0f messages/s)\n", n,
                storeMegabytes(dir), reader.TokenCount(), rate);
}

// One even message, ready for trying parameters: its token counts and the
// plain classifier's verdict.
struct Prepared {
    // Per-token counts from the trained store, looked up once so every parameter combination
    // reuses them.
    std::vector<TokenCounts> counts;
    // junk is the folder truth; plain is the verdict without the learning stage.
    bool junk, plain;
};

// Each combination is scored from the prepared counts alone: a combined probability at or above
// junkAbove is junk, at or below cleanBelow clean, and in between the plain verdict stands; with
// 0.9 and 0.3, a message at 0.55 keeps its plain verdict.
void tune(const std::vector<Sample>& samples, Learner& learner, const ClassifierInput& plainInput)
{
    std::vector<Prepared> prepared;
    LearnTotals totals;
    {
        // The reader is only needed while the even half is looked up; it goes out of scope before
        // the grid runs.
        const TokenStore::Reader reader(learner.Store());
        totals = reader.Totals();
        for (const auto& s : samples) {
            if (s.odd)
                continue;
            TclMailMessage m;
            m.SetMessageSource(firstMessage(s.data));
            // plainInput carries no learner, so this is the verdict without the stage.
            Prepared p{{}, s.junk, Classify(m, plainInput).junk};
            reader.Lookup(TokenHashes(m, ContentText(m)), p.counts);
            prepared.push_back(std::move(p));
        }
    }
    std::printf("strength prior mindev  junkAbove cleanBelow   caught  flagged\n");
    std::vector<double> probabilities;
    // 4 x 5 x 4 x 4 x 4 = 1,280 combinations, each printed as one line.
    for (double s : {0.1, 0.3, 1.0, 2.0})
        for (double x : {0.3, 0.35, 0.4, 0.45, 0.5})
            for (double d : {0.0, 0.1, 0.2, 0.3})
                for (double above : {0.6, 0.8, 0.9, 0.99})
                    for (double below : {0.1, 0.3, 0.4, 0.5}) {
                        // No listed cleanBelow reaches a junkAbove, so with these lists nothing is
                        // skipped; the check keeps the unsure band from being empty or inverted.
                        if (below >= above)
                            continue;
                        const CombineParams params{s, x, d};
                        Tally t;
                        for (const auto& p : prepared) {
                            probabilities.clear();
                            for (const auto& c : p.counts)
                                probabilities.push_back(TokenProbability(c, totals.clean, totals.junk, params));
                            const double prob = CombineProbabilities(probabilities, params);
                            t.add(p.junk, prob >= above ? true : prob <= below ? false : p.plain);
                        }
                        std::printf("%8.2f %5.2f %6.2f  %9.3f %10.2f   %5.1f%%  %6.2f%%\n", s, x, d, above, below,
                                    100.0 * t.junkCaught / t.junk, 100.0 * t.cleanFlagged / t.clean);
                    }
}

// Learns the first `perClass` odd-numbered messages of each class (all of
// them for 0) into a fresh store.
std::unique_ptr<Learner> trainPart(const std::vector<Sample>& samples, const fs::path& dir, std::size_t perClass)
{
    // Every call starts from an empty store in dir, so band's trainings do not add up.
    auto learner = openFresh(dir);
    std::size_t clean = 0, junk = 0;
    TokenStore::Batch batch(learner->Store());
    for (const auto& s : samples) {
        if (!s.odd)
            continue;
        // n refers to the count of the message's own class, so each class is capped separately:
        // with perClass 100, the first 100 odd ham and the first 100 odd spam are learnt.
        std::size_t& n = s.junk ? junk : clean;
        if (perClass > 0 && n >= perClass)
            continue;
        ++n;
        const TrainingMessage t = PrepareForTraining(firstMessage(s.data));
        batch.Learn(t.key, t.tokens, s.junk ? LearnedAs::Junk : LearnedAs::Clean);
    }
    batch.Commit();
    return learner;
}

// The even half classified with the stage, its heuristics' junk standing in
// the unsure band from each probability tried (the clean threshold itself:
// the heuristics alone decide there).
void band(const std::vector<Sample>& samples, const fs::path& dir, ClassifierInput input)
{
    std::printf("trained on         heuristics' junk stands from   junk caught        clean flagged\n");
    // 0 means the whole training half; the smaller sizes show the band with less learnt.
    for (std::size_t perClass : {std::size_t(0), std::size_t(400), std::size_t(200), std::size_t(100)}) {
        auto learner = trainPart(samples, dir, perClass);
        // The totals give how many clean and junk messages each store holds, printed on every row.
        const LearnTotals totals = TokenStore::Reader(learner->Store()).Totals();
        for (double from : {learner->CleanBelow(), 0.5, 0.6, 0.7, 0.8}) {
            // The setting is changed on the learner before each pass over the even half, so every
            // pass classifies with its own value.
            learner->Settings().HeuristicsFrom = from;
            // input is band's own copy, so main's input is untouched; it is pointed again at each
            // new learner trainPart returns.
            input.learned = learner.get();
            Tally t;
            for (const auto& s : samples)
                if (!s.odd) {
                    TclMailMessage m;
                    m.SetMessageSource(firstMessage(s.data));
                    t.add(s.junk, Classify(m, input).junk);
                }
            // from was copied from CleanBelow for the first row, so the exact comparison marks
            // that row.
            std::printf("%4u + %3u messages  %4.2f%-25s %4d of %4d (%5.1f %%)  %3d of %4d (%4.2f %%)\n", totals.clean,
                        totals.junk, from, from == learner->CleanBelow() ? " (the heuristics alone)" : "",
                        t.junkCaught, t.junk, 100.0 * t.junkCaught / std::max(t.junk, 1), t.cleanFlagged, t.clean,
                        100.0 * t.cleanFlagged / std::max(t.clean, 1));
        }
    }
}

double childCpu()
{
    rusage u {};
    ::getrusage(RUSAGE_CHILDREN, &u);
    // User and system time of children that have ended and been waited for; std::system waits, so
    // a difference taken around one call covers that call's processes.
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
           + static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// bogofilter on the same split: trained on the odd-numbered files, then
// one process over the even-numbered ones (-B), in processor time.
void bogofilter(const fs::path& corpus, const fs::path& dir, double brimwellRate)
{
    // command -v exits non-zero when bogofilter is not on the path, and the comparison is skipped.
    if (std::system("command -v bogofilter > /dev/null 2>&1") != 0) {
        std::printf("bogofilter is not installed (./setup.sh packages): no comparison\n");
        return;
    }
    const fs::path words = dir / "bogofilter";
    fs::create_directories(words);
    std::string trainClean, trainJunk, test;
    std::vector<std::pair<std::string, bool>> tested;
    for (const char* cls : {"ham", "spam"})
        for (const auto& e : fs::directory_iterator(corpus / cls)) {
            const std::string name = e.path().stem().string();
            const auto digits = name.find_first_of("0123456789");
            if (digits == std::string::npos)
                continue;
            // Odd files go to the training list of their class and even ones to the test list;
            // tested keeps each test path with its truth so verdicts can be matched by name.
            const bool odd = std::atoi(name.c_str() + digits) % 2 == 1;
            const bool junk = std::strcmp(cls, "spam") == 0;
            (odd ? (junk ? trainJunk : trainClean) : test) += e.path().string() + "\n";
            if (!odd)
                tested.emplace_back(e.path().string(), junk);
        }
    // Writes one list of newline-separated paths under dir and returns its path for xargs -a.
    const auto list = [&](const char* name, const std::string& files) {
        const fs::path p = dir / name;
        std::FILE* f = std::fopen(p.c_str(), "w");
        std::fputs(files.c_str(), f);
        std::fclose(f);
        return p.string();
    };
    // Every run gets the same -d word folder, so the test run sees what both training runs learnt.
    const std::string d = " -d '" + words.string() + "'";
    int rc = std::system(("xargs -a '" + list("clean.txt", trainClean) + "' bogofilter" + d + " -n -B").c_str());
    rc |= std::system(("xargs -a '" + list("junk.txt", trainJunk) + "' bogofilter" + d + " -s -B").c_str());
    const std::string out = (dir / "verdicts.txt").string();
    // Only the test run lies between the two childCpu readings, so training stays out of the rate.
    const double before = childCpu();
    rc |= std::system(("xargs -a '" + list("test.txt", test) + "' bogofilter" + d + " -T -B > '" + out + "'").c_str());
    const double cpu = childCpu() - before;
    // A non-zero status only counts as failure when no verdict file came out.
    if (rc != 0 && !fs::exists(out)) {
        std::printf("bogofilter failed\n");
        return;
    }
    // Its lines: "FILE S 0.99" (spam), "FILE H ..." (ham) or "FILE U ..." (unsure, not junk).
    std::map<std::string, char> said;
    {
        std::FILE* f = std::fopen(out.c_str(), "r");
        char line[4096];
        while (f && std::fgets(line, sizeof line, f)) {
            std::string l(line);
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
                l.pop_back();
            const auto last = l.rfind(' ');
            // Paths may hold spaces, so the line is split from the right: the last space precedes
            // the score and the one before it the letter, as "a b.eml S 0.99" gives "a b.eml" and
            // S. last == 0 is excluded so last - 1 cannot wrap.
            const auto space = last == std::string::npos || last == 0 ? std::string::npos : l.rfind(' ', last - 1);
            if (space != std::string::npos && space + 1 < l.size())
                said[l.substr(0, space)] = l[space + 1];
        }
        if (f)
            std::fclose(f);
    }
    Tally t;
    for (const auto& [file, junk] : tested)
        t.add(junk, said[file] == 'S');
    t.print("bogofilter (same split)");
    // The floor keeps a zero reading from dividing by zero.
    const double rate = static_cast<double>(tested.size()) / std::max(cpu, 1e-9);
    std::printf("bogofilter classification    %8.0f messages/s (one process over the files, processor time); "
                "Brimwell %.1f x as fast\n",
                rate, brimwellRate / rate);
}

}  // namespace

int main(int argc, char** argv)
{
    int arg = 1;
    // A mode flag is recognised only as the first argument.
    const bool tuning = argc > 1 && std::strcmp(argv[1], "--tune") == 0;
    const bool banding = argc > 1 && std::strcmp(argv[1], "--band") == 0;
    // The bools add 0 or 1, so with a flag the corpus and level move one argument on: bench_learn
    // --tune DIR 3 reads DIR and level 3.
    arg += tuning || banding;
    const fs::path corpus = argc > arg ? fs::path(argv[arg]) : fs::path("../shared/corpus/csdmc");
    const int level = argc > arg + 1 ? std::atoi(argv[arg + 1]) : 2;
    if (!fs::is_directory(corpus / "ham") || !fs::is_directory(corpus / "spam")) {
        std::fprintf(stderr, "no ham and spam folders under %s\n", corpus.c_str());
        return 1;
    }
    const std::vector<Sample> samples = loadCorpus(corpus);
    // A folder per process id keeps concurrent runs from sharing stores.
    const fs::path dir = fs::temp_directory_path() / ("bench_learn." + std::to_string(::getpid()));
    JunkLists lists;
    TvxJunkFilters filters;
    TvxMailAccounts accounts;
    // The learner slot starts null, so tune and the plain runs classify without the stage.
    ClassifierInput input{lists, filters, accounts, level, {}, {}, nullptr};

    if (banding) {
        // band trains its own stores, so the main training is skipped.
        band(samples, dir, input);
        fs::remove_all(dir);
        return 0;
    }
    auto learner = openFresh(dir);
    const double trainRate = train(*learner, samples);
    if (tuning) {
        tune(samples, *learner, input);
        fs::remove_all(dir);
        return 0;
    }
    Tally plain, learned;
    int decidedByStage = 0;
    for (const auto& s : samples) {
        if (s.odd)
            continue;
        TclMailMessage m;
        m.SetMessageSource(firstMessage(s.data));
        // The same parsed message is classified with the stage off and then on, so both tallies
        // see identical input.
        input.learned = nullptr;
        plain.add(s.junk, Classify(m, input).junk);
        input.learned = learner.get();
        const Verdict v = Classify(m, input);
        learned.add(s.junk, v.junk);
        // Counts verdicts whose deciding step was the learning stage.
        decidedByStage += v.step == "learned";
    }
    std::printf("trained on %d odd-numbered messages, classified the even-numbered at level %d\n",
                plain.junk + plain.clean == 0 ? 0 : static_cast<int>(samples.size()) - plain.junk - plain.clean, level);
    plain.print("without the learning stage");
    learned.print("with the learning stage");
    std::printf("decided by the stage: %d of %d\n", decidedByStage, plain.junk + plain.clean);

    // Speed, bytes to verdict, with the stage.
    const int rounds = 3;
    // input.learned is still the learner set in the loop above whenever an even message was
    // classified, so this times classification with the stage over both halves, three rounds.
    std::size_t n = 0, junk = 0;
    const double start = cpuNow();
    for (int r = 0; r < rounds; ++r)
        for (const auto& s : samples) {
            TclMailMessage m;
            m.SetMessageSource(firstMessage(s.data));
            junk += Classify(m, input).junk;
            ++n;
        }
    const double rate = static_cast<double>(n) / seconds(start);
    std::printf("classification with the stage %8.0f messages/s (bytes to verdict, one core; %zu junk a round)\n",
                rate, junk / rounds);
    std::printf("training                      %8.0f messages/s (bytes to committed store)\n", trainRate);
    bogofilter(corpus, dir, rate);
    storeSize(samples, dir);
    fs::remove_all(dir);
    return 0;
}

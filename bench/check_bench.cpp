// A check as users pay for it: brimwell-cli started afresh for every run
// (as cron or a terminal runs it), against a loopback Dovecot with N (600)
// messages of about 20 KB, into an empty data folder and into one whose
// archive holds 200,000 entries; then a check that cannot connect (nothing
// listens on its port) with 1,000,000 archived entries, where all the work
// is opening the archive. Wall-clock time, processor time and the largest
// resident memory come from wait4; each figure is the median of five runs,
// the two archives taking turns so that both meet the same load. Next to
// them, Python's poplib downloading the same messages. With --latency, N
// (200) messages through latency_proxy.py holding every chunk back MS (20)
// ms each way: the check with commands sent ahead, the check with the proxy
// hiding PIPELINING, and poplib (these checks run inside this process).
// With --recipients, the check of one message to N (300,000) recipients.
// Dovecot needs root.
// Usage: bench_check [N]  |  bench_check --latency [N] [MS]  |  bench_check --recipients [N]
#include "BenchArchive.h"
#include "Servers.h"
#include "check/Engine.h"
#include "support/EngineAccess.h"
#include "support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

using namespace brimwell;

namespace {

double seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double checkOnce(int port)
{
    test::TempDir data;
    QuietObserver quiet;
    Engine engine(data.path(), quiet);
    engine.StartUp();
    Configuration config = engine.config();
    config.accounts.ResetWorking();
    config.accounts.Working.Name = "Bench";
    config.accounts.Working.Server = "127.0.0.1";
    config.accounts.Working.Port = port;
    config.accounts.Working.UserName = "ann";
    config.accounts.Working.Password = "pw";
    config.accounts.AddWorking();
    engine.ApplyConfiguration(config);
    return seconds([&] { engine.CheckMail(); });
}

// Python's poplib fetching every message (UIDL, RETR), in seconds.
double poplibDownload(int port)
{
    const std::string script = "import poplib,time\n"
                               "t=time.time(); p=poplib.POP3('127.0.0.1'," + std::to_string(port) + ")\n"
                               "p.user('ann'); p.pass_('pw'); n=p.stat()[0]\n"
                               "for i in range(1,n+1): p.uidl(i); p.retr(i)\n"
                               "p.quit(); print(time.time()-t)\n";
    double download = 0;
    if (FILE* p = ::popen(("/usr/bin/python3 -c \"" + script + "\"").c_str(), "r")) {
        if (std::fscanf(p, "%lf", &download) != 1)
            download = 0;
        ::pclose(p);
    }
    return download;
}

std::vector<std::string> makeMessages(int n)
{
    std::vector<std::string> messages;
    for (int i = 0; i < n; ++i) {
        std::string m = "From: Sender " + std::to_string(i) + " <sender" + std::to_string(i % 37)
                        + "@example.net>\r\nTo: ann@example.org\r\nSubject: Report number " + std::to_string(i)
                        + "\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n";
        while (m.size() < 20000)
            m += "The quarterly figures are attached below, with notes on item " + std::to_string(m.size()) + ".\r\n";
        messages.push_back(m);
    }
    return messages;
}

int latency(int n, int delayMs)
{
    test::TempDir dir;
    test::Dovecot server(dir.path(), {{"ann", "pw", makeMessages(n)}});
    checkOnce(server.port());  // Dovecot indexes the mailbox on first use: not timed
    const std::string proxy = std::string(BRIMWELL_BENCH_DIR) + "/latency_proxy.py";
    auto through = [&](bool pipelining, const std::function<double(int)>& run) {
        const int port = test::FreePort();
        std::vector<std::string> argv = {"/usr/bin/python3", proxy, std::to_string(port),
                                         std::to_string(server.port()), std::to_string(delayMs)};
        if (!pipelining)
            argv.push_back("--no-pipelining");
        test::ChildProcess process(argv);
        if (!test::WaitForPort(port))
            return -1.0;
        return run(port);
    };
    const double ahead = through(true, [](int port) { return checkOnce(port); });
    const double oneByOne = through(false, [](int port) { return checkOnce(port); });
    const double poplib = through(true, poplibDownload);
    std::printf("%d messages of about 20 KB, %d ms each way\n", n, delayMs);
    std::printf("check, commands sent ahead      %6.2f s\n", ahead);
    std::printf("check, one command at a time    %6.2f s   (%.1f x)\n", oneByOne, oneByOne / ahead);
    std::printf("poplib (UIDL + RETR)            %6.2f s   (%.1f x)\n", poplib, poplib / ahead);
    return 0;
}


// One run of a program as its own process: how long it took, the processor
// time it used (user and system) and its largest resident memory.
struct ProcessRun {
    double seconds = 0, processorSeconds = 0;
    long maxResidentKiB = 0;
    int status = 0;
};

ProcessRun runProcess(const std::vector<std::string>& argv)
{
    ProcessRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    struct rusage usage {};
    ::wait4(pid, &run.status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    run.processorSeconds = secs(usage.ru_utime) + secs(usage.ru_stime);
    run.maxResidentKiB = usage.ru_maxrss;
    return run;
}

// The program measured: the one built beside this benchmark, or another
// build (to compare two) named by BRIMWELL_BENCH_CLI.
std::string cliProgram()
{
    const char* other = std::getenv("BRIMWELL_BENCH_CLI");
    return other && *other ? other : BRIMWELL_CLI;
}

// brimwell-cli check on a fresh copy of a data folder (the check stores what
// it fetches, and the next run must find the same archive), or on the
// folder itself when `copy` is empty (a check that cannot connect stores
// nothing). The copy is not timed.
// Flushes every file of a folder to disk: a copy made just before a run
// would otherwise make the check's own flushes write the whole copy.
void syncFolder(const std::filesystem::path& folder)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const int fd = ::open(entry.path().c_str(), O_RDONLY);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
}

ProcessRun checkProcess(const std::filesystem::path& data, const std::filesystem::path& copy)
{
    std::filesystem::path folder = data;
    if (!copy.empty()) {
        std::filesystem::remove_all(copy);
        std::filesystem::copy(data, copy, std::filesystem::copy_options::recursive);
        syncFolder(copy);
        folder = copy;
    }
    const ProcessRun run = runProcess({cliProgram(), "check", "--data-dir", folder.string()});
    if (WIFEXITED(run.status) && WEXITSTATUS(run.status) == 127)
        std::fprintf(stderr, "cannot run %s\n", cliProgram().c_str());
    return run;
}

ProcessRun median(std::vector<ProcessRun> runs)
{
    std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
    return runs[runs.size() / 2];
}

std::string describe(const ProcessRun& r)
{
    char text[160];
    std::snprintf(text, sizeof text, "%6.3f s (processor %.3f s, largest resident %6.1f MiB)", r.seconds,
                  r.processorSeconds, static_cast<double>(r.maxResidentKiB) / 1024);
    return text;
}

// One message to n recipients, its To header folded as mail programs fold
// it: storing it is linear in the message.
int recipients(int n)
{
    std::string m = "From: Ann Smith <ann@example.org>\r\nTo: ";
    for (int i = 0; i < n; ++i)
        m += (i ? ",\r\n Person " : "Person ") + std::to_string(i) + " <person" + std::to_string(i) + "@example.net>";
    m += "\r\nSubject: Minutes\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nThe minutes.\r\n";
    test::TempDir dir;
    test::Dovecot server(dir.path(), {{"ann", "pw", {m}}});
    const double took = checkOnce(server.port());
    std::printf("check of one message to %d recipients (%zu bytes)   %6.2f s\n", n, m.size(), took);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--latency")
        return latency(argc > 2 ? std::atoi(argv[2]) : 200, argc > 3 ? std::atoi(argv[3]) : 20);
    if (argc > 1 && std::string(argv[1]) == "--recipients")
        return recipients(argc > 2 ? std::atoi(argv[2]) : 300000);
    const int n = argc > 1 ? std::atoi(argv[1]) : 600;
    test::TempDir dir;
    test::Dovecot server(dir.path(), {{"ann", "pw", makeMessages(n)}});
    checkOnce(server.port());  // Dovecot indexes the mailbox on first use: not timed

    const std::filesystem::path empty = dir / "empty", archived = dir / "archived", unreachable = dir / "unreachable";
    for (const auto& d : {empty, archived, unreachable})
        std::filesystem::create_directory(d);
    bench::WriteSettings(empty, server.port());
    bench::WriteSettings(archived, server.port());
    bench::WriteArchive(archived, 200000);
    bench::WriteSettings(unreachable, test::FreePort());  // nothing listens there
    bench::WriteArchive(unreachable, 1000000);
    for (const auto& d : {empty, archived, unreachable})
        syncFolder(d);

    std::vector<double> download;
    std::vector<ProcessRun> intoEmpty, intoArchived, cannotConnect;
    for (int run = 0; run < 5; ++run) {
        download.push_back(poplibDownload(server.port()));
        intoEmpty.push_back(checkProcess(empty, dir / "check-data"));
        intoArchived.push_back(checkProcess(archived, dir / "check-data"));
        cannotConnect.push_back(checkProcess(unreachable, {}));
    }
    const ProcessRun e = median(intoEmpty), a = median(intoArchived), u = median(cannotConnect);
    const double indexMiB = static_cast<double>(std::filesystem::file_size(ArchivePaths(unreachable).index)) / (1 << 20);
    std::sort(download.begin(), download.end());
    std::printf("%d messages of about 20 KB; every check a fresh brimwell-cli process; medians of five runs\n", n);
    std::printf("poplib download (UIDL + RETR)            %6.3f s\n", download[download.size() / 2]);
    std::printf("check, empty data folder                 %s\n", describe(e).c_str());
    std::printf("check, 200,000 archived entries          %s   %.2f x the empty folder's time\n", describe(a).c_str(),
                a.seconds / e.seconds);
    std::printf("check that cannot connect, 1,000,000     %s   (index file %.0f MiB)\n", describe(u).c_str(), indexMiB);
    std::printf("each run (s): empty");
    for (const auto& r : intoEmpty)
        std::printf(" %.3f", r.seconds);
    std::printf("; archived");
    for (const auto& r : intoArchived)
        std::printf(" %.3f", r.seconds);
    std::printf("; cannot connect");
    for (const auto& r : cannotConnect)
        std::printf(" %.3f", r.seconds);
    std::printf("\n");
    return 0;
}

// A whole check of N (1,000) messages of about 20 KB from a loopback Dovecot,
// with classification and storing, next to downloading the same messages with
// Python's poplib; then the same check against an archive of 200,000 index
// entries (saved, as a real archive is). The download and the first check
// are the best of three runs. With --latency, N (200) messages
// through latency_proxy.py holding every chunk back MS (20) ms each way: the
// check with commands sent ahead, the check with the proxy hiding PIPELINING,
// and poplib. Dovecot needs root.
// Usage: bench_check [N]  |  bench_check --latency [N] [MS]
#include "Servers.h"
#include "check/Engine.h"
#include "support/EngineAccess.h"
#include "support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

using namespace brimwell;

namespace {

// The processor time of this process (the check's own, without the
// server's) in the last timed work: on a busy machine it says what the
// check costs when the wall clock cannot.
double lastProcessorSeconds = 0;

double seconds(const std::function<void()>& work)
{
    const std::clock_t processor = std::clock();
    const auto start = std::chrono::steady_clock::now();
    work();
    lastProcessorSeconds = static_cast<double>(std::clock() - processor) / CLOCKS_PER_SEC;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double checkOnce(int port, std::size_t archived)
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
    TvxMailMessages& index = EngineTestAccess::Index(engine);
    for (std::size_t i = 0; i < archived; ++i) {
        index.ResetWorkingMessage(46000);
        index.Working.MessageID = "old-" + std::to_string(i);
        index.Working.Subject = "an old message";
        index.AddWorkingMessage();
    }
    if (archived > 0)
        SaveArchiveIndex(engine.Archive(), index);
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
    checkOnce(server.port(), 0);  // Dovecot indexes the mailbox on first use: not timed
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
    const double ahead = through(true, [](int port) { return checkOnce(port, 0); });
    const double oneByOne = through(false, [](int port) { return checkOnce(port, 0); });
    const double poplib = through(true, poplibDownload);
    std::printf("%d messages of about 20 KB, %d ms each way\n", n, delayMs);
    std::printf("check, commands sent ahead      %6.2f s\n", ahead);
    std::printf("check, one command at a time    %6.2f s   (%.1f x)\n", oneByOne, oneByOne / ahead);
    std::printf("poplib (UIDL + RETR)            %6.2f s   (%.1f x)\n", poplib, poplib / ahead);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--latency")
        return latency(argc > 2 ? std::atoi(argv[2]) : 200, argc > 3 ? std::atoi(argv[3]) : 20);
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
    test::TempDir dir;
    test::Dovecot server(dir.path(), {{"ann", "pw", makeMessages(n)}});
    checkOnce(server.port(), 0);  // Dovecot indexes the mailbox on first use: not timed

    // The best of three runs: on a shared machine the others only show
    // what else ran meanwhile.
    double download = 1e9, fresh = 1e9, freshProcessor = 1e9;
    for (int run = 0; run < 3; ++run) {
        download = std::min(download, poplibDownload(server.port()));
        fresh = std::min(fresh, checkOnce(server.port(), 0));
        freshProcessor = std::min(freshProcessor, lastProcessorSeconds);
    }
    const double big = checkOnce(server.port(), 200000);
    std::printf("%d messages of about 20 KB\n", n);
    std::printf("poplib download (UIDL + RETR)   %6.2f s\n", download);
    std::printf("check, empty archive            %6.2f s   (%.2f x the download; %.2f s of processor time)\n", fresh,
                fresh / download, freshProcessor);
    std::printf("check, 200,000 archived entries %6.2f s   (%.2f x the empty-archive check; %.2f s of processor time)\n",
                big, big / fresh, lastProcessorSeconds);
    return 0;
}

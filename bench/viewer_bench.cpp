// Opening a large message in the viewer: a 10 MB message with 20
// attachments, stored in the archive, opened from the main list; the time
// until the window shows its text, and until it has painted.
// Run offscreen: QT_QPA_PLATFORM=offscreen build/bench/bench_viewer [RUNS]

#include "app/MainWindow.h"
#include "app/MessageListModel.h"
#include "controls/TvxListView.h"
#include "support/EngineAccess.h"
#include "support/StoreMessage.h"
#include "support/TempDir.h"
#include "view/TfrmView.h"

#include <QApplication>
#include <QTextEdit>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace brimwell;
using namespace brimwell::ui;

namespace {

// With the constant below, each attachment is 378880 raw bytes, which is 505172 base64 characters
// in 6647 full lines of 76 characters plus CRLF. That is 518466 bytes per attachment, or about
// 10.4 MB for all 20.
constexpr int kAttachments = 20;
constexpr std::size_t kAttachmentBytes = 370 * 1024;  // base64 of 20 of these: about 10 MB

// Builds a multipart/mixed message in memory: a plain-text part of 200 lines, then kAttachments
// base64 parts named file0.bin onward, then the closing boundary.
std::string bigMessage()
{
    std::string m = "From: Big Sender <big@example.org>\r\nTo: me@example.org\r\nSubject: Twenty attachments\r\n"
                    "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"bound\"\r\n\r\n"
                    "--bound\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n";
    for (int i = 0; i < 200; ++i)
        m += "Line " + std::to_string(i) + " of the text that comes with the files.\r\n";
    // The base64 alphabet. Characters are picked from it by position, so the attachment bodies
    // decode to arbitrary bytes.
    static const char* const b64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int a = 0; a < kAttachments; ++a) {
        m += "--bound\r\nContent-Type: application/octet-stream; name=\"file" + std::to_string(a)
             + ".bin\"\r\nContent-Disposition: attachment; filename=\"file" + std::to_string(a)
             + ".bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        // Integer division comes first: 378880 / 3 = 126293, times 4 = 505172. This is an exact
        // multiple of 76, so every line written below is full.
        const std::size_t chars = kAttachmentBytes / 3 * 4;
        for (std::size_t done = 0; done < chars; done += 76) {
            for (std::size_t k = 0; k < 76; ++k)
                m += b64[(done + k + std::size_t(a)) % 64];
            m += "\r\n";
        }
    }
    return m + "--bound--\r\n";
}

double ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Defaults to 5 runs. A non-numeric or non-positive argument becomes 1 through std::max, since
    // atoi returns 0 for text.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    test::TempDir data;
    {
        // Sets up the data directory with a first engine: one account named Home, no check at
        // start-up, and settings saved. The block ends, and this engine with it, before the window
        // opens the same directory.
        QuietObserver quiet;
        Engine engine(data.path(), quiet);
        engine.StartUp();
        Configuration c = engine.config();
        c.settings.CheckAtStartup = false;
        c.accounts.ResetWorking();
        c.accounts.Working.Name = "Home";
        c.accounts.Working.Server = "127.0.0.1";
        c.accounts.Working.Port = 9;
        c.accounts.AddWorking();
        engine.ApplyConfiguration(c);
        engine.SaveAtClose();
    }
    TForm1 window(data.path());
    // Work handed to the engine's thread has run, and its notices arrived.
    const auto settle = [&] {
        // Polls the event loop for up to 5 ms at a time until start-up has finished and the host's
        // engine thread is idle. Both conditions are needed before the window's state can be
        // relied on.
        while (!window.StartupDone() || !window.Host().Idle())
            app.processEvents(QEventLoop::AllEvents, 5);
    };
    // Runs the start-up step directly instead of waiting for its timer to fire.
    window.OnTimerCheckStartup();
    settle();
    const std::string text = bigMessage();
    // The lambda holds text by reference. That is valid because text lives to the end of main and
    // settle() waits for the posted work to finish.
    window.Host().Post([&text](Engine& engine) {
        test::StoreMessage(engine, {"big", "Home", 0, "Twenty attachments", {}}, text);
    });
    settle();

    std::printf("message: %.1f MB, %d attachments\n", double(text.size()) / (1024 * 1024), kAttachments);
    std::vector<double> shown, painted;
    for (int r = 0; r < runs; ++r) {
        // Each run starts from a closed viewer with the first list row selected, so every run
        // opens the message from scratch.
        window.frmView->close();
        app.processEvents();
        window.vxListView1->selectionModel()->setCurrentIndex(
            window.vxListView1->model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        const auto start = std::chrono::steady_clock::now();
        window.TBReadClick();
        settle();
        const auto afterOpen = std::chrono::steady_clock::now();
        window.frmView->repaint();
        app.processEvents();
        const auto afterPaint = std::chrono::steady_clock::now();
        // A run counts only if the viewer is visible and lists all 20 attachments. Otherwise the
        // benchmark exits with 1.
        if (!window.frmView->isVisible() || window.frmView->Attachments().size() != std::size_t(kAttachments)) {
            std::fprintf(stderr, "the viewer did not show the message\n");
            return 1;
        }
        shown.push_back(ms(afterOpen - start));
        painted.push_back(ms(afterPaint - start));
    }
    // After sorting, the median is the element at size/2 (the third of 5 runs) and the worst is
    // the last element.
    std::sort(shown.begin(), shown.end());
    std::sort(painted.begin(), painted.end());
    std::printf("open (read, parse, extract, fill, text view): median %.0f ms, worst %.0f ms\n",
                shown[shown.size() / 2], shown.back());
    std::printf("until painted: median %.0f ms, worst %.0f ms (target 500 ms)\n", painted[painted.size() / 2],
                painted.back());
    // The exit status is 0 only when the slowest time to paint is within 500 ms.
    return painted.back() <= 500.0 ? 0 : 1;
}

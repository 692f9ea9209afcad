// Every real message of the corpus through the four views.
#include "common/Text.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "view/MessageView.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>

namespace brimwell {
namespace {

namespace fs = std::filesystem;

TEST(ViewCorpus, EveryMessageShowsInEveryViewAndBlockedHtmlLoadsNothing)
{
    // BRIMWELL_CORPUS_DIR is fixed at build time. Without that folder the test is skipped, not
    // failed.
    const fs::path corpus(BRIMWELL_CORPUS_DIR);
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    test::TempDir data;
    // Extracted parts go into this folder, and the loader regex below accepts its path as an
    // allowed source.
    TempFolder folder(data / "Temp");
    // A source may name one of the message's own parts: its extracted file,
    // or a "cid:" no part answers.
    const std::regex loader(R"((^|[^\w-])(src|background)\s*=(?!\s*["']?\s*(cid:|)" + folder.path().string()
                                + R"())|(^|[^\w-])(srcset|poster)\s*=|url\s*\(|<link[\s>/])",
                            std::regex::icase);
    MessageView view(folder);
    std::size_t messages = 0, htmlViews = 0;
    for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".eml")
            continue;
        ++messages;
        view.Load(SplitLines(test::ReadFile(entry.path())));
        EXPECT_TRUE(IsValidUtf8(view.TextView(false))) << entry.path();
        EXPECT_TRUE(IsValidUtf8(view.TextView(true))) << entry.path();
        EXPECT_TRUE(IsValidUtf8(view.Raw().text)) << entry.path();
        // With both blocking flags on, HtmlView gives nothing for a message without HTML. When it
        // does give HTML, that HTML must be valid UTF-8 and must match no loader except a cid: or
        // a file in the temp folder.
        if (const auto html = view.HtmlView(true, true)) {
            ++htmlViews;
            EXPECT_TRUE(IsValidUtf8(*html)) << entry.path();
            std::smatch m;
            EXPECT_FALSE(std::regex_search(*html, m, loader)) << entry.path() << ": " << m.str();
        }
        // Every attachment file must land directly in the temp folder, not in a subfolder of it.
        for (const AttachmentRecord& a : view.Attachments())
            EXPECT_EQ(a.FilePath.parent_path(), folder.path()) << entry.path();
        // One view is reused for every message, so the folder is emptied after each.
        folder.Empty();
    }
    // These lower bounds catch a corpus that the .eml filter mostly skipped.
    EXPECT_GT(messages, 1000u);
    EXPECT_GT(htmlViews, 100u);
}

}  // namespace
}  // namespace brimwell

// Every real message of the shared corpus parses without an error. Skipped
// when the corpus is not beside the project.
#include "common/FileIo.h"
#include "mail/MailMessage.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace brimwell {
namespace {

namespace fs = std::filesystem;

// Parses every regular file under root and then writes it out again. GTEST_SKIP returns from this
// helper and marks the calling test skipped; the test then ends, since nothing follows the call.
void parseAllUnder(const fs::path& root)
{
    if (!fs::is_directory(root))
        GTEST_SKIP() << root << " is not here";
    int parsed = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        // License and readme files sit among the messages and are not mail, so they are passed
        // over.
        const std::string name = entry.path().filename().string();
        if (name.find("LICENSE") != std::string::npos || name.find("README") != std::string::npos
            || name == "NOTICE" || name == "readme.txt")
            continue;
        Lines lines;
        AddTextStr(lines, ReadFileBytes(entry.path()));
        TclMailMessage message;
        std::size_t attachmentBytes = 0;
        std::string sink;
        // Each new attachment stream empties the shared sink first, so only one attachment's data
        // is held at a time.
        message.OnGetDataStream = [&](TclMessageBody&, const std::string&) {
            sink.clear();
            return std::make_unique<StringDataStream>(sink);
        };
        message.OnDataAdded = [&](TclMessageBody&, std::string_view data) { attachmentBytes += data.size(); };
        EXPECT_NO_THROW(message.SetMessageSource(lines)) << entry.path();
        // Whatever it made, it can write it out again.
        message.OnGetDataSourceStream = [](TclMessageBody&, const std::string&) {
            return std::optional<std::string>("data");
        };
        // Changed drops the parsed source, so MessageSource below has to build the lines afresh.
        message.Changed();
        EXPECT_NO_THROW(message.MessageSource()) << entry.path();
        ++parsed;
    }
    // Fails a corpus folder that holds no messages at all, which would otherwise pass unnoticed.
    EXPECT_GT(parsed, 0);
}

TEST(Corpus, MimeTestMessagesParse)
{
    parseAllUnder(fs::path(BRIMWELL_CORPUS_DIR) / "mime");
}

TEST(Corpus, RealMailParses)
{
    parseAllUnder(fs::path(BRIMWELL_CORPUS_DIR) / "csdmc");
}

}  // namespace
}  // namespace brimwell

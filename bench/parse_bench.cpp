// Parse throughput over the real messages of the shared corpus, next to GMime
// parsing the same files in the same run (when built with GMime), and base64
// and quoted-printable decoding next to OpenSSL's EVP base64 decoder.
//
// Usage: bench_parse [CORPUS_DIR]   (default: ../shared/corpus/csdmc)
#include "common/FileIo.h"
#include "mail/Encoder.h"
#include "mail/MailMessage.h"

#include "Throughput.h"

#include <openssl/evp.h>

#ifdef BRIMWELL_WITH_GMIME
#include <gmime/gmime.h>
#endif

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace brimwell;
using bench::throughput;
namespace fs = std::filesystem;

namespace {


// Reads every .eml file under dir at any depth; total is added to, not reset, so the caller starts
// it at 0.
std::vector<std::string> loadCorpus(const fs::path& dir, std::size_t& total)
{
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && e.path().extension() == ".eml") {
            files.push_back(ReadFileBytes(e.path()));
            total += files.back().size();
        }
    return files;
}

void parseOurs(const std::vector<std::string>& files)
{
    for (const auto& data : files) {
        Lines lines;
        // The bytes go into a Lines before parsing, and that step is timed with the parse.
        AddTextStr(lines, data);
        // A fresh message per file, destroyed at the end of each iteration, so teardown is timed
        // too.
        TclMailMessage message;
        message.SetMessageSource(lines);
    }
}

#ifdef BRIMWELL_WITH_GMIME
void parseGMime(const std::vector<std::string>& files)
{
    for (const auto& data : files) {
        GMimeStream* stream = g_mime_stream_mem_new_with_buffer(data.data(), data.size());
        GMimeParser* parser = g_mime_parser_new_with_stream(stream);
        GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
        // message is null when construction fails; only a built message is unreferenced.
        if (message)
            g_object_unref(message);
        g_object_unref(parser);
        g_object_unref(stream);
    }
}
#endif

}  // namespace

int main(int argc, char** argv)
{
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::path("../shared/corpus/csdmc");
    if (!fs::is_directory(dir)) {
        std::fprintf(stderr, "no corpus at %s\n", dir.c_str());
        return 1;
    }
    std::size_t total = 0;
    const auto files = loadCorpus(dir, total);
    std::printf("%zu messages, %.1f MB\n", files.size(), total / 1e6);
    std::printf("parse   brimwell  %8.1f MB/s\n", throughput(total, [&] { parseOurs(files); }));
#ifdef BRIMWELL_WITH_GMIME
    // GMime must be initialised before any of its parsers are made.
    g_mime_init();
    std::printf("parse   GMime     %8.1f MB/s\n", throughput(total, [&] { parseGMime(files); }));
#else
    std::printf("parse   GMime     (not built: install libgmime-3.0-dev and reconfigure)\n");
#endif

    // Hostile shapes: time must grow with the size, not faster.
    auto hostile = [&](const char* name, const Lines& lines) {
        std::size_t bytes = 0;
        // Each line counts 2 more bytes for its line end, so 200,000 lines of 98 letters come to
        // about 20 MB.
        for (const auto& l : lines)
            bytes += l.size() + 2;
        std::printf("%-30s %6.1f MB  %8.1f MB/s\n", name, bytes / 1e6, throughput(bytes, [&] {
            TclMailMessage m;
            m.SetMessageSource(lines);
        }, 3));
    };
    Lines big = {"Subject: big", "Content-Type: text/plain", ""};
    for (int i = 0; i < 200000; ++i)
        big.push_back(std::string(98, 'a' + i % 26));
    hostile("200,000 lines, 20 MB", big);
    Lines parts = {"Content-Type: multipart/mixed; boundary=z", ""};
    // Every part opens with --z and no closing --z-- ever follows.
    for (int i = 0; i < 10000; ++i) {
        parts.push_back("--z");
        parts.push_back("Content-Type: text/plain");
        parts.push_back("");
        parts.push_back(std::string(200, 'p'));
    }
    hostile("10,000 unterminated parts", parts);
    Lines nested = {"Content-Type: multipart/mixed; boundary=n0z", ""};
    // Each part declares the boundary of the next, so parts nest 10,000 deep: n0z opens n1z, n1z
    // opens n2z.
    for (int i = 0; i < 10000; ++i) {
        nested.push_back("--n" + std::to_string(i) + "z");
        nested.push_back("Content-Type: multipart/mixed; boundary=n" + std::to_string(i + 1) + "z");
        nested.push_back("");
    }
    hostile("10,000 nested parts", nested);

    // 8 MB of random bytes, encoded in 76-character lines.
    std::string raw(8 << 20, '\0');
    // A fixed seed gives the same bytes, and so the same encoded text, on every run.
    unsigned seed = 1;
    for (char& c : raw)
        c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
    TclEncoder encoder;
    // The same random bytes are encoded both ways, so each decoder works on real encoded input.
    const std::string b64 = encoder.Encode(raw, cmMIMEBase64);
    const std::string qp = encoder.Encode(raw, cmMIMEQuotedPrintable);
    std::printf("base64  brimwell  %8.1f MB/s\n", throughput(b64.size(), [&] { DecodeBase64(b64); }));
    std::printf("base64  OpenSSL   %8.1f MB/s\n", throughput(b64.size(), [&] {
        EVP_ENCODE_CTX* ctx = EVP_ENCODE_CTX_new();
        // Decoded base64 is shorter than its text, so an output as long as the input has room.
        std::string out(b64.size(), '\0');
        int n = 0, total = 0;
        EVP_DecodeInit(ctx);
        EVP_DecodeUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                         reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
        total += n;
        // Final writes after the bytes Update produced, hence the offset of total.
        EVP_DecodeFinal(ctx, reinterpret_cast<unsigned char*>(out.data()) + total, &n);
        EVP_ENCODE_CTX_free(ctx);
    }));
    std::printf("q-p     brimwell  %8.1f MB/s\n", throughput(qp.size(), [&] { DecodeQuotedPrintable(qp); }));
    return 0;
}

#pragma once

// A data folder as years of checks leave it, for the benchmarks that run the
// programs on one: settings with one account, and an archive of n entries
// whose texts lie in the mailbox. The entries' texts are short (the
// mailbox's size is not what these measure); the index records are of the
// usual size, about 170 bytes.

#include "check/Engine.h"
#include "common/BinaryStream.h"
#include "store/Archive.h"
#include "support/EngineAccess.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace brimwell::bench {

// Settings with one account on 127.0.0.1:port (user "ann", password "pw"),
// no check at start-up.
inline void WriteSettings(const std::filesystem::path& dir, int port)
{
    QuietObserver quiet;
    Engine engine(dir, quiet);
    engine.StartUp();
    Configuration c = engine.config();
    c.settings.CheckAtStartup = false;
    c.accounts.ResetWorking();
    c.accounts.Working.Name = "Bench";
    c.accounts.Working.Server = "127.0.0.1";
    c.accounts.Working.Port = port;
    c.accounts.Working.UserName = "ann";
    c.accounts.Working.Password = "pw";
    c.accounts.AddWorking();
    engine.ApplyConfiguration(c);
    engine.SaveAtClose();
}

// Writes mailbox.mbb and mailbox.idx with n entries (replacing what is there).
inline void WriteArchive(const std::filesystem::path& dir, std::size_t n)
{
    const ArchivePaths paths(dir);
    std::filesystem::create_directories(paths.folder);
    auto open = [](const std::filesystem::path& p) {
        FILE* f = std::fopen(p.c_str(), "wb");
        if (!f)
            throw std::runtime_error("cannot write " + p.string());
        return f;
    };
    FILE* mailbox = open(paths.mailbox);
    FILE* index = open(paths.index);
    BinaryWriter out([index](std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), index); });
    out.writeInt32(static_cast<std::int32_t>(n));
    std::int64_t offset = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string sender = "sender" + std::to_string(i % 977) + "@example.org";
        const std::string subject = "Subject line of message number " + std::to_string(i);
        const std::string entry = "From " + sender + " Mon Jan 05 10:00:00 2026\r\nFrom: " + sender
                                  + "\r\nSubject: " + subject + "\r\n\r\nText.\r\n\r\n";
        std::fwrite(entry.data(), 1, entry.size(), mailbox);
        const bool junk = i % 3 == 0;
        out.writeString("Bench");
        out.writeString("13/12/2026");
        out.writeString("Sender " + std::to_string(i % 977));
        out.writeString("Sender " + std::to_string(i % 977) + " <" + sender + ">");
        out.writeString("");
        out.writeString("20KB");
        out.writeString(junk ? kStatusJunk : kStatusClean);
        out.writeString(subject);
        out.writeString("ann@example.org");
        out.writeString("UID" + std::to_string(i * 7919) + "-0123456789abcdef");
        for (int b = 0; b < 4; ++b)
            out.writeByte(0);
        out.writeInt32(junk ? 1 : 0);
        out.writeInt32(0);
        out.writeInt32(0);
        out.writeInt32(1);
        out.writeDouble(46000.0 + static_cast<double>(i) / 1000);
        out.writeDouble(46000.0 + static_cast<double>(i) / 1000);
        out.writeInt32(static_cast<std::int32_t>(entry.size()));
        out.writeInt32(static_cast<std::int32_t>(offset));
        out.writeInt32(0);
        offset += static_cast<std::int64_t>(entry.size());
    }
    out.flush();
    const bool mailboxWritten = std::fclose(mailbox) == 0;
    const bool written = std::fclose(index) == 0 && mailboxWritten;
    std::filesystem::permissions(paths.mailbox, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    if (!written || offset > 0x7FFFFFFF)
        throw std::runtime_error("cannot write the archive in " + dir.string());
}

}  // namespace brimwell::bench

#pragma once

#include "check/Engine.h"

namespace brimwell {

// What a test or a benchmark sets up inside an engine without a server:
// rows and index entries as a check would have made them, and settings.
// Rows still go through the engine's own add path, so every notice a window
// would see is sent.
class EngineTestAccess {
public:
    static std::uint64_t AddRow(Engine& e, MessageRow row)
    {
        e.appendRow(std::move(row));
        e.stored_.insert(e.rows_.back().Serial);  // as a check stores it
        return e.rows_.back().Serial;
    }
    static TvxMailMessages& Index(Engine& e) { return e.index_; }
    static Configuration& Config(Engine& e) { return e.config_; }
    static EngineFlags& Flags(Engine& e) { return e.flags_; }
};

// An observer that answers no to both questions and shows nothing.
class QuietObserver : public EngineObserver {
public:
    std::optional<std::string> AskPassword(const std::string&) override { return std::nullopt; }
    bool ConfirmServer(const ServerCertificate&, const std::string&, const std::string&) override { return false; }
};

}  // namespace brimwell

#pragma once

#include "settings/Font.h"
#include "store/ArchiveView.h"
#include "store/MailMessages.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brimwell::ui {

class EngineHost;

// What the archive window reads and changes in the engine: the index and
// the few settings it follows, and its commands on index entries. The
// index lives on the engine's thread: the window gets copies of it, and its
// commands reach the engine in the order given, so a copy asked for after a
// command shows it.
class ArchiveStore {
public:
    explicit ArchiveStore(EngineHost& engine) : engine_(engine) {}

    // A copy of the index, handed to `done` on the window thread.
    void Index(std::function<void(std::shared_ptr<const TvxMailMessages>)> done);
    void Counts(std::function<void(ArchiveCounts)> done);
    bool ArchiveMessages() const;
    ColorValue JunkColor() const;
    bool ShowHints() const;
    void SetArchiveOpen(bool open);

    // Toggles the entries of a row; returns the row's new code.
    std::int32_t ToggleJunk(const std::string& messageId, std::int32_t code, const std::string& status);
    // After toggles: the main list and the statistics follow the index.
    void AfterToggle();
    void MarkDeleted(const std::vector<std::string>& messageIds);
    void MarkAllJunkDeleted();
    // The purge and compaction; `done` gets whether it compacted (false
    // when refused, as a check or the viewer runs, or failed).
    void Compact(std::function<void(bool)> done);
    // The stored text of a message (empty when it has none), or why it
    // could not be read.
    struct StoredText {
        std::string text;
        std::string error;
    };
    void ReadStoredText(const std::string& messageId, std::function<void(StoredText)> done);
    // Sends the copy of a failed send again; `done` gets whether it went
    // (false also when refused, as another send runs).
    void SendAgain(const std::string& messageId, std::function<void(bool)> done);

private:
    EngineHost& engine_;
};

}  // namespace brimwell::ui

#pragma once

#include "settings/Font.h"
#include "store/MailMessages.h"

#include <string>
#include <vector>

namespace brimwell {
class Engine;
}

namespace brimwell::ui {

// What the archive window reads and changes in the engine: the index and
// the few settings it follows, and its commands on index entries.
class ArchiveStore {
public:
    explicit ArchiveStore(Engine& engine) : engine_(engine) {}

    const TvxMailMessages& Index() const;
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
    // The purge and compaction; false when refused (a check or the viewer
    // runs) or failed.
    bool Compact();
    // The stored text of a message, empty when it has none.
    std::string StoredText(const std::string& messageId) const;

private:
    Engine& engine_;
};

}  // namespace brimwell::ui

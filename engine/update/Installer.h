#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace brimwell {

// Puts each new file in place of its destination so that the program is
// wholly old or wholly new: every new file is first written beside its
// destination and flushed to disk, then each is renamed over the old one;
// when any step fails, the files already replaced are put back, the new
// copies are removed, and std::runtime_error says which file failed and why.
// A destination marked read-only (no write permission for its owner) is not
// replaced. The sources are left for the caller to delete. `progress` hears
// of each file (its number from 1, and how many) as its copy is written.
void ReplaceFiles(const std::vector<std::pair<std::filesystem::path, std::filesystem::path>>& files,
                  const std::function<void(std::size_t, std::size_t)>& progress = {});

// The first folder on the way from `root` down to `path` (the file's own
// folders, not the file) that is a symbolic link, or nothing: a file below
// a program's folder is never written through a link, which could lead it
// anywhere. Nothing when `path` is not below `root`, and the search ends at
// the first folder that does not exist yet.
std::optional<std::filesystem::path> LinkedFolderBelow(const std::filesystem::path& root,
                                                       const std::filesystem::path& path);

// The updater program: the program's path, the installation information
// file, the mode ("0" replace the files, "1" run the setup program), the
// launch and close flags ("1" or "0"), then "+" and the launch parameters and
// "+" and the setup's parameters. Appends "Completed" to the information file
// on success. Returns the exit code; reports each file it installs
// ("Installing file 1 of 2") and what failed on `err`, its only output.
int RunUpdater(const std::vector<std::string>& args, std::ostream& err);

}  // namespace brimwell

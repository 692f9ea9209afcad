#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace brimwell {

// The installation information file that the program writes for the updater:
// the offered version number and date, then for a self-update each downloaded
// copy and its destination on a line each, or for an external setup the setup
// program's path; the updater appends "Completed" when it has finished.
struct InstallInfo {
    std::string VersionNumber;
    std::string VersionDate;
    std::vector<std::pair<std::string, std::string>> Files;  // downloaded copy, destination
    std::string SetupProgram;                                  // external setup only
    bool Completed = false;
};

inline constexpr const char* kCompletedLine = "Completed";

// Written whole and atomically. Throws std::runtime_error naming the file.
void WriteInstallInfo(const std::filesystem::path& path, const InstallInfo& info);

// Reads the file; `setup` says how to read the lines after the two version
// lines (a setup program's path instead of pairs). Throws std::runtime_error
// naming the file when it cannot be read.
InstallInfo ReadInstallInfo(const std::filesystem::path& path, bool setup = false);

// Appends the "Completed" line, flushed to disk. Throws std::runtime_error.
void AppendCompleted(const std::filesystem::path& path);

}  // namespace brimwell

#pragma once

// Runs brimwell-cli as a user would, on a data folder, with standard input
// from a string, and collects what it printed and its exit code.

#include "support/Files.h"
#include "support/TempDir.h"

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace brimwell::test {

struct CliResult {
    int exitCode;
    std::string out;  // standard output
    std::string err;  // standard error
};

inline std::string ShellQuote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// `environment` holds "NAME=value" settings for this run only.
inline CliResult RunCli(const TempDir& dir, const std::vector<std::string>& args,
           const std::string& input = "", const std::vector<std::string>& environment = {})
{
    std::string cmd;
    if (!environment.empty()) {
        cmd = "env";
        for (const auto& e : environment)
            cmd += " " + ShellQuote(e);
        cmd += " ";
    }
    cmd += std::string(BRIMWELL_CLI);
    for (const auto& a : args)
        cmd += " " + ShellQuote(a);
    cmd += " --data-dir " + ShellQuote(dir.path().string());
    const auto errFile = dir.path().parent_path() / (dir.path().filename().string() + ".err");
    const auto inFile = dir.path().parent_path() / (dir.path().filename().string() + ".in");
    WriteFile(inFile, input);
    cmd += " <" + ShellQuote(inFile.string()) + " 2>" + ShellQuote(errFile.string());
    CliResult r{};
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) {
        r.exitCode = -1;
        r.err = "cannot run " + std::string(BRIMWELL_CLI);
        return r;
    }
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
        r.out.append(buf.data(), n);
    int status = ::pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = ReadFile(errFile);
    std::filesystem::remove(errFile);
    std::filesystem::remove(inFile);
    return r;
}

}  // namespace brimwell::test

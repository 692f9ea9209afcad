#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace brimwell::cli {

// Bad usage: the tool prints the message and the command's help, exit 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An operation failed: the tool prints the message, exit 1.
class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct OptionSpec {
    std::string name;  // without the leading "--"
    bool takesValue = false;
};

// The options after a command's name: "--name value", "--name=value", flags,
// and positional arguments ("--" ends the options). Every command also takes
// --data-dir DIR and --help.
class Options {
public:
    Options(const std::vector<std::string>& args, std::vector<OptionSpec> specs);

    bool has(const std::string& name) const { return values_.count(name) != 0; }
    std::optional<std::string> value(const std::string& name) const;
    std::vector<std::string> values(const std::string& name) const;
    const std::vector<std::string>& positional() const { return positional_; }

    // Throws UsageError unless there are between min and max positional arguments.
    void expectPositional(std::size_t min, std::size_t max) const;

private:
    std::multimap<std::string, std::string> values_;
    std::vector<std::string> positional_;
};

}  // namespace brimwell::cli

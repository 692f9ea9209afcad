/*
 * Parses a command's arguments into a multimap of option values and a list of positional
 * arguments, which has, value, values and expectPositional then read. Options may repeat: value
 * returns the last one and values returns all of them in the order given.
 */
#include "Options.h"

#include <algorithm>

namespace brimwell::cli {

// Every command also accepts --data-dir, which takes a value, and --help, both appended to the
// caller's specs.
Options::Options(const std::vector<std::string>& args, std::vector<OptionSpec> specs)
{
    specs.push_back({"data-dir", true});
    specs.push_back({"help", false});
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An argument shorter than three characters or not starting with "--" is positional, so
        // "-", "-x" and a lone "--" reach this branch. Each "--" is dropped and ends option
        // parsing, after which "--json" counts as a positional.
        if (optionsEnded || arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
            if (arg == "--")
                optionsEnded = true;
            else
                positional_.push_back(arg);
            continue;
        }
        std::string name = arg.substr(2);
        std::optional<std::string> inlineValue;
        // Splits at the first '=': "--from=a=b" gives the name from and the value "a=b".
        if (auto eq = name.find('='); eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        auto known = std::find_if(specs.begin(), specs.end(),
                                 [&](const OptionSpec& s) { return s.name == name; });
        if (known == specs.end())
            throw UsageError("unknown option --" + name);
        if (!known->takesValue) {
            if (inlineValue)
                throw UsageError("--" + name + " takes no value");
            values_.emplace(name, "");
        } else if (inlineValue) {
            values_.emplace(name, *inlineValue);
        } else if (i + 1 < args.size()) {
            values_.emplace(name, args[++i]);
        } else {
            throw UsageError("--" + name + " needs a value");
        }
    }
}

std::optional<std::string> Options::value(const std::string& name) const
{
    // A multimap keeps equal keys in insertion order, so the end of this range is the value given
    // last.
    auto range = values_.equal_range(name);
    if (range.first == range.second)
        return std::nullopt;
    return std::prev(range.second)->second;  // the last one given wins
}

std::vector<std::string> Options::values(const std::string& name) const
{
    std::vector<std::string> out;
    auto range = values_.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
        out.push_back(it->second);
    return out;
}

void Options::expectPositional(std::size_t min, std::size_t max) const
{
    if (positional_.size() < min)
        throw UsageError("missing argument");
    if (positional_.size() > max)
        throw UsageError("unexpected argument '" + positional_[max] + "'");
}

}  // namespace brimwell::cli

#pragma once

#include <stdexcept>
#include <string>

namespace brimwell {

// A failure reading or writing one of the program's data files. what() is the
// fixed text the user sees ("Error reading configuration data."); detail() says
// which file, where and why, for the terminal and for anyone diagnosing it.
class FileError : public std::runtime_error {
public:
    FileError(const std::string& userMessage, std::string detail)
        : std::runtime_error(userMessage), detail_(std::move(detail)) {}

    const std::string& detail() const noexcept { return detail_; }

private:
    std::string detail_;
};

// The caption of every file error box.
inline constexpr const char* kFileErrorCaption = "File Error";

}  // namespace brimwell

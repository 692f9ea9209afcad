/*
 * Writes and reads whole test fixture files as raw bytes, so line endings and embedded zero bytes
 * pass through unchanged.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace brimwell::test {

inline void WriteFile(const std::filesystem::path& path, std::string_view data)
{
    // Truncating replaces whatever an earlier fixture left at this path.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Copies every byte up to end of file into one string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace brimwell::test

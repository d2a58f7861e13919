#pragma once
// Whole-file I/O. Writes go to a temporary file in the target's folder and are
// renamed over the target, so a crash or a full disk leaves either the old file
// or the new one, never a torn mix.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Writes bytes to path, creating parent folders. On failure the target is left
// as it was, the temporary is removed, and error (when given) says why.
bool WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes,
                     std::string* error = nullptr);
bool WriteFileAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                     std::string* error = nullptr);

// The whole file; nullopt when it is missing, not a regular file or unreadable.
std::optional<std::string> ReadFileText(const std::filesystem::path& path);
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::filesystem::path& path);

// Renames a damaged file to path + suffix (replacing an older file of that name)
// so that the next save cannot overwrite it. Logs a warning naming both paths;
// false (and an error logged) when the file could not be moved.
bool MoveAside(const std::filesystem::path& path, std::string_view suffix = ".corrupt");

}  // namespace engine

#pragma once
// File and folder helpers for the content packs. Paths are plain texts; "\" is
// read as "/" only where an operation says so. Operations that take a file
// name from a pack or a server (`name` below) refuse one that is not a safe
// relative path (engine::Resources::IsSafeRelativePath), with a log line.
// File-system failures that an operation passes on are thrown as
// std::filesystem::filesystem_error.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Routine.h"

// The file attributes DeleteAllChild filters by, with this platform's meaning.
enum class FileAttributes : std::uint32_t {
  None = 0,
  ReadOnly = 1,         // the owner may not write it
  Hidden = 2,           // the name begins with "."
  Directory = 16,
  Normal = 128,         // a file with none of the other attributes
  ReparsePoint = 1024,  // a symbolic link
};
constexpr FileAttributes operator|(FileAttributes a, FileAttributes b) {
  return static_cast<FileAttributes>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr FileAttributes operator&(FileAttributes a, FileAttributes b) {
  return static_cast<FileAttributes>(static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b));
}

class FileHelper {
 public:
  FileHelper() = delete;

  // Copies a packaged or local file to dest over several frames: a source
  // without "///" gets "file:///" in front; a "://" source is fetched by web
  // request, anything else read as a plain path. Failures are logged, never
  // reported: callers check for dest afterwards. dest is replaced only by a
  // whole new file.
  static engine::Routine CopyStreamingAssetsToFile(std::string src, std::string dest);
  // The same copy, finished before it returns (blocks the frame).
  static void SyncCopyStreamingAssetsToFile(const std::string& src, const std::string& dest);

  // Writes the first length bytes (none when length <= 0) to path, creating
  // its folder, replacing any earlier file once the new one is whole.
  static void WriteBytesToFile(const std::string& path, std::span<const std::uint8_t> bytes, std::int64_t length);
  static void WriteTextToFile(const std::string& path, const std::string& text);
  // As WriteBytesToFile, but path's folder must exist already.
  static void CreateAssetbundleFile(const std::string& path, std::span<const std::uint8_t> bytes, std::int64_t length);
  // False when src does not exist. An existing dest is replaced only with
  // overwrite; otherwise the copy throws.
  static bool CopyFile(const std::string& src, const std::string& dest, bool overwrite);

  // Copies the files and sub-folders of src into dest. Files whose extension
  // is in ignoreExtensions and folders whose name is in ignoreFolders are left
  // out; an existing target file is kept unless cover is set; notify gets the
  // path of every file copied. An error stops the copy and is logged; the
  // result is true either way.
  static bool CopyDirectoryAllChildren(const std::string& src, const std::string& dest,
                                       const std::vector<std::string>& ignoreExtensions = {},
                                       const std::vector<std::string>& ignoreFolders = {}, bool cover = false,
                                       const std::function<void(const std::string&)>& notify = nullptr);
  // The name's extension (with its dot) is in the list.
  static bool IsIgnoreFile(const std::string& name, const std::vector<std::string>& extensions);
  // The path's last component is in the list.
  static bool IsIgnoreFolder(const std::string& path, const std::vector<std::string>& folderNames);

  // Sum over every file below the folder of its size in KiB (rounded down
  // file by file); 0 when the folder does not exist.
  static int GetAllFileSize(const std::string& folder);
  static std::int64_t GetFileSize(const std::string& path);  // 0 when missing
  static std::uint32_t GetFileCrc(const std::string& path);  // CRC-32; 0 when missing

  // Loads "file:///" + folder + "/" + name as an asset bundle and instantiates
  // its first object template into the scene. The bundle stays loaded.
  static engine::Routine LoadAssetbundleFromLocal(std::string folder, std::string name);

  // Deletes path + name (plain concatenation).
  static void DeleteFile(const std::string& path, const std::string& name);
  // Deletes path + "/" + name when the folder and the file exist; false when
  // nothing was deleted or it failed.
  static bool DeleteFiles(const std::string& path, const std::string& name);
  // Deletes every file and sub-folder directly inside the folder except those
  // with an attribute of the filter; nothing when the folder is missing.
  static void DeleteAllChild(const std::string& folder, FileAttributes filter);
  static void ConfirmDirectory(const std::string& folder);

  // Up to (not including) the last ".", wherever it stands; the whole path without one.
  static std::string GetPathWithoutExtension(const std::string& path);
  // With "\" read as "/": what follows the last occurrence of root (without
  // one "/" right after it), or the whole path when root does not occur.
  static std::string AbsoluteToRelativePath(const std::string& root, const std::string& path);

  // The attributes DeleteAllChild sees for a path.
  static FileAttributes GetAttributes(const std::string& path);
};

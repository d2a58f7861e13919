/*
 * Copies, writes, measures and deletes files for the content packs, and loads a local asset bundle
 * into the scene. The writes go through WriteWhole, and the copies between plain paths through
 * CopyWhole, so a target is replaced in one step after its new bytes are complete. The streaming
 * copies fetch their source first and then join the same path through WriteBytesToFile. How
 * failure shows depends on the operation: the streaming copies and the folder copy log it, the
 * plain writes and CopyFile throw, and the size queries answer 0. Names that may come from a pack
 * pass IsSafeName before the loading and the two single-file delete operations use them.
 */
#include "content/FileHelper.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "core/CryptUtils.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Document.h"
#include "engine/assets/Resources.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/net/WebRequest.h"

namespace fs = std::filesystem;
using engine::Log;

namespace {

// Shared by the copies of the whole process and atomic, so two threads that copy to the same
// target at once still get different temporary names.
std::atomic<unsigned> g_copyCounter{0};

// The name of the calling operation goes into the log line, because the caller itself only returns
// early and gives no reason.
bool IsSafeName(const std::string& name, const char* operation) {
  if (engine::Resources::IsSafeRelativePath(name)) return true;
  Log::Error(std::string("FileHelper.") + operation + ": refused file name \"" + name + "\"");
  return false;
}

// Turns an error text into a filesystem_error, so callers that catch this type also see the
// failures the engine's writer reports as plain text.
[[noreturn]] void Throw(const std::string& what, const std::string& path, std::errc code) {
  throw fs::filesystem_error(what, fs::path(path), std::make_error_code(code));
}

// Writes a prefix of the bytes: a length of 4 with 10 bytes given writes 4. Empty input or a
// length of 0 or less still replaces the target, with an empty file. A length beyond the given
// bytes throws std::invalid_argument, which is not a filesystem_error, before the disk is touched.
void WriteWhole(const std::string& path, std::span<const std::uint8_t> bytes, std::int64_t length, bool createFolder) {
  std::size_t count = 0;
  if (!bytes.empty() && length > 0) {
    if (static_cast<std::uint64_t>(length) > bytes.size())
      throw std::invalid_argument("cannot write " + std::to_string(length) + " bytes to \"" + path + "\": only " +
                                  std::to_string(bytes.size()) + " given");
    count = static_cast<std::size_t>(length);
  }
  if (!createFolder) {
    // A bare file name has an empty parent path and means the current folder, so it passes without
    // a folder check.
    fs::path folder = fs::path(path).parent_path();
    std::error_code ec;
    if (!folder.empty() && !fs::is_directory(folder, ec)) Throw("cannot write file: no such folder", path, std::errc::no_such_file_or_directory);
  }
  std::string error;
  if (!engine::WriteFileAtomic(path, bytes.first(count), &error)) Throw(error, path, std::errc::io_error);
}

// Copies beside the target, then renames over it: a reader never sees half a file.
void CopyWhole(const fs::path& src, const fs::path& dest) {
  fs::path temp = dest;
  // The temporary file lies in the target's folder, which keeps the rename within one file system.
  // Process id and counter keep it apart from other copies, as in "a.bin.copy.812.3".
  temp += ".copy." + std::to_string(::getpid()) + "." + std::to_string(++g_copyCounter);
  try {
    fs::copy_file(src, temp, fs::copy_options::overwrite_existing);
    fs::rename(temp, dest);
  } catch (...) {
    std::error_code ignored;
    // Uses the error-code form so that a failed cleanup cannot replace the exception that is
    // rethrown below.
    fs::remove(temp, ignored);
    throw;
  }
}

// The last path component, with "\" read as "/" and trailing separators dropped.
std::string LastComponent(const std::string& path) {
  std::string p = path;
  // "a\b//" becomes "a/b" and yields "b". A lone "/" is not trimmed further and yields an empty
  // name.
  std::replace(p.begin(), p.end(), '\\', '/');
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  auto slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// ".txt" of "a/b.txt"; "" when the last component has no "." or ends in one.
std::string ExtensionOf(const std::string& name) {
  // Searching only the last component keeps a dot in a folder name out of it: "v1.2/readme" has no
  // extension. For "a.tar.gz" the result is ".gz", and ".config" counts as an extension as a
  // whole.
  std::string last = LastComponent(name);
  auto dot = last.rfind('.');
  if (dot == std::string::npos || dot + 1 == last.size()) return {};
  return last.substr(dot);
}

// The listing is complete before the caller starts, so files created or deleted in the loop cannot
// disturb the iteration. Sorting makes the order repeatable, as the directory iterator promises
// none. A folder that cannot be read throws.
std::vector<fs::directory_entry> SortedEntries(const fs::path& folder) {
  std::vector<fs::directory_entry> entries;
  for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry);
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.path() < b.path(); });
  return entries;
}

}  // namespace

// ---------------------------------------------------------------- copies

engine::Routine FileHelper::CopyStreamingAssetsToFile(std::string src, std::string dest) {
  if (src.find("///") == std::string::npos) src = "file:///" + src;
  if (src.find("://") != std::string::npos) {
    auto request = engine::WebRequest::Get(src);
    request->set_allowLocalFiles(true);  // the packaged folder is a file:// address
    request->Send();
    co_await engine::WaitForAsync(request);
    if (!request->error().empty()) {
      Log::Error(request->error() + "\nurl:" + request->url() + "\nsrc :" + src + "\ndest:" + dest);
      co_return;
    }
    // Writing throws on failure, while this routine promises to log only, so the exception must
    // end here.
    try {
      WriteBytesToFile(dest, request->data(), static_cast<std::int64_t>(request->data().size()));
    } catch (const std::exception& e) {
      Log::Error(e.what());
    }
    co_return;
  }
  auto bytes = engine::ReadFileBytes(src);
  if (!bytes) {
    Log::Error("Not exist: " + src);
    co_return;
  }
  try {
    WriteBytesToFile(dest, *bytes, static_cast<std::int64_t>(bytes->size()));
  } catch (const std::exception& e) {
    Log::Error(e.what());
  }
}

void FileHelper::SyncCopyStreamingAssetsToFile(const std::string& source, const std::string& dest) {
  std::string src = source;
  if (src.find("///") == std::string::npos) src = "file:///" + src;
  try {
    if (src.find("://") != std::string::npos) {
      auto request = engine::WebRequest::Get(src);
      request->set_allowLocalFiles(true);
      request->Send();
      // Each pass blocks for up to the given time and the loop goes on until the wait returns
      // true. The request's own done flag is still checked before its error text and data are
      // used.
      while (!request->WaitBlocking(1.0)) {
      }
      std::string error = request->isDone() ? request->error() : std::string("the request did not complete");
      if (!error.empty()) {
        Log::Error(error + ":" + request->url() + " src:" + src + " dest:" + dest);
        return;
      }
      WriteBytesToFile(dest, request->data(), static_cast<std::int64_t>(request->data().size()));
      return;
    }
    auto bytes = engine::ReadFileBytes(src);
    if (!bytes) {
      Log::Error("Not exist: " + src);
      return;
    }
    WriteBytesToFile(dest, *bytes, static_cast<std::int64_t>(bytes->size()));
  } catch (const std::exception& e) {
    Log::Error(e.what());
  }
}

// ---------------------------------------------------------------- writes

void FileHelper::WriteBytesToFile(const std::string& path, std::span<const std::uint8_t> bytes, std::int64_t length) {
  WriteWhole(path, bytes, length, true);
}

// The text's bytes are written as they are, with no conversion of encoding or line ends.
void FileHelper::WriteTextToFile(const std::string& path, const std::string& text) {
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  WriteWhole(path, bytes, static_cast<std::int64_t>(bytes.size()), true);
}

void FileHelper::CreateAssetbundleFile(const std::string& path, std::span<const std::uint8_t> bytes, std::int64_t length) {
  WriteWhole(path, bytes, length, false);
}

bool FileHelper::CopyFile(const std::string& src, const std::string& dest, bool overwrite) {
  std::error_code ec;
  // A folder as source also gives false, because only regular files and links to them pass. Later
  // failures throw instead.
  if (!fs::is_regular_file(src, ec)) return false;
  fs::path target(dest);
  if (target.has_parent_path()) fs::create_directories(target.parent_path());
  // The target's folder has been created by this point, so it remains even when the copy is
  // refused here.
  if (!overwrite && fs::exists(target))
    throw fs::filesystem_error("cannot copy file: the target exists", fs::path(src), target,
                               std::make_error_code(std::errc::file_exists));
  CopyWhole(src, target);
  return true;
}

bool FileHelper::CopyDirectoryAllChildren(const std::string& src, const std::string& dest,
                                          const std::vector<std::string>& ignoreExtensions,
                                          const std::vector<std::string>& ignoreFolders, bool cover,
                                          const std::function<void(const std::string&)>& notify) {
  // The check also covers the folder the caller passed in, so a source whose own name is on the
  // list copies nothing and still returns true.
  if (IsIgnoreFolder(src, ignoreFolders)) return true;
  std::string target = dest;
  if (target.empty() || target.back() != '/') target += '/';
  try {
    auto entries = SortedEntries(src);
    for (const auto& entry : entries) {
      // The test follows links, so a link to a file is copied as a file with the content it points
      // to.
      if (!entry.is_regular_file()) continue;
      std::string file = target + entry.path().filename().string();
      if (IsIgnoreFile(file, ignoreExtensions)) continue;
      // Looks at the entry itself, not at what a link points to. A dangling link therefore counts
      // as an existing target, and with cover the link is removed, not its destination.
      if (fs::exists(fs::symlink_status(file))) {
        if (!cover) continue;
        fs::remove(file);
      }
      // The target folder is created only once a file is about to go into it, so empty or fully
      // ignored source folders leave no folder behind.
      if (!fs::is_directory(target)) {
        fs::create_directories(target);
        // The copy keeps the source folder's permissions, but stays writable for us.
        fs::permissions(target, fs::status(src).permissions() | fs::perms::owner_all);
      }
      CopyWhole(entry.path(), file);
      if (notify) notify(file);
    }
    for (const auto& entry : entries) {
      // Linked folders are skipped, which also keeps a link that points back up the tree from
      // recursing without end.
      if (entry.is_symlink() || !entry.is_directory()) continue;
      std::string name = entry.path().filename().string();
      // The nested call catches its own errors, so a failure in one sub-folder is logged and its
      // siblings are still copied. An error among this folder's own files skips its sub-folders.
      CopyDirectoryAllChildren(entry.path().string(), target + name, ignoreExtensions, ignoreFolders, cover, notify);
    }
  } catch (const std::exception& e) {
    Log::Error(e.what());
  }
  return true;
}

bool FileHelper::IsIgnoreFile(const std::string& name, const std::vector<std::string>& extensions) {
  if (extensions.empty()) return false;
  // The comparison is exact: list entries need their dot and the same case, so ".meta" does not
  // match "a.META".
  return std::find(extensions.begin(), extensions.end(), ExtensionOf(name)) != extensions.end();
}

bool FileHelper::IsIgnoreFolder(const std::string& path, const std::vector<std::string>& folderNames) {
  if (folderNames.empty()) return false;
  return std::find(folderNames.begin(), folderNames.end(), LastComponent(path)) != folderNames.end();
}

// ---------------------------------------------------------------- sizes

int FileHelper::GetAllFileSize(const std::string& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return 0;
  std::int64_t kib = 0;
  // An iteration error ends the walk and the sum reached so far is returned. Folders without read
  // permission are passed over.
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::error_code sizeError;
    if (!it->is_regular_file(sizeError)) continue;
    auto size = it->file_size(sizeError);
    // Rounding happens per file: files of 1500 and 1000 bytes add 1 and 0, not 2 together.
    if (!sizeError) kib += static_cast<std::int64_t>(size / 1024);
  }
  return static_cast<int>(std::min<std::int64_t>(kib, INT_MAX));
}

// An empty file and a missing one both give 0, so the result cannot serve as an existence test.
std::int64_t FileHelper::GetFileSize(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return 0;
  auto size = fs::file_size(path, ec);
  return ec ? 0 : static_cast<std::int64_t>(size);
}

std::uint32_t FileHelper::GetFileCrc(const std::string& path) {
  // The whole file is held in memory while its checksum is computed, so the cost grows with the
  // file size.
  auto bytes = engine::ReadFileBytes(path);
  return bytes ? TAMSEL::CryptUtils::CRC32(*bytes) : 0;
}

// ---------------------------------------------------------------- bundles

engine::Routine FileHelper::LoadAssetbundleFromLocal(std::string folder, std::string name) {
  // Only the name is checked. The folder is taken as given and must come from the caller's own
  // paths.
  if (!IsSafeName(name, "LoadAssetbundleFromLocal")) co_return;
  const std::string url = "file:///" + folder + "/" + name;
  auto request = engine::WebRequest::Get(url);
  request->set_allowLocalFiles(true);
  request->Send();
  co_await engine::WaitForAsync(request);
  if (!request->error().empty()) {
    Log::Error(request->error() + "\nurl:" + url);
    co_return;
  }
  const auto& data = request->data();
  auto bundle = engine::AssetBundle::LoadFromMemory(std::string(data.begin(), data.end()), name);
  if (!bundle) co_return;  // the engine has logged why
  for (const std::string& asset : bundle->GetAllAssetNames()) {
    // Assets whose extension cannot belong to an object template are passed over without trying to
    // load them. The first template that loads is instantiated and ends the search.
    if (!engine::Resources::AcceptsExtension(typeid(engine::ObjectTemplate), ExtensionOf(asset))) continue;
    if (auto objectTemplate = bundle->LoadAsset<engine::ObjectTemplate>(asset)) {
      engine::Instantiate(*objectTemplate);
      co_return;
    }
  }
  Log::Warning("FileHelper.LoadAssetbundleFromLocal: " + url + " holds no object template");
}

// ---------------------------------------------------------------- deletes

void FileHelper::DeleteFile(const std::string& path, const std::string& name) {
  if (!IsSafeName(name, "DeleteFile")) return;
  // The path must end in its own separator: "cache/" with "a.bin" deletes "cache/a.bin", while
  // "cache" would name "cachea.bin". A missing file is no error, but other failures throw.
  fs::remove(path + name);
}

bool FileHelper::DeleteFiles(const std::string& path, const std::string& name) {
  if (!IsSafeName(name, "DeleteFiles")) return false;
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return false;
  fs::path file = fs::path(path) / name;
  if (!fs::exists(fs::symlink_status(file, ec))) return false;
  // A folder of that name is removed only when it is empty; otherwise the removal fails and the
  // result is false.
  return fs::remove(file, ec) && !ec;
}

void FileHelper::DeleteAllChild(const std::string& folder, FileAttributes filter) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  for (const auto& entry : SortedEntries(folder)) {
    // One shared attribute is enough to keep an entry. With Directory as filter, sub-folders stay
    // and so do links to folders. With None as filter nothing is kept.
    if ((GetAttributes(entry.path().string()) & filter) != FileAttributes::None) continue;
    // A link is removed as a link; what it points to is untouched.
    if (!entry.is_symlink() && entry.is_directory()) fs::remove_all(entry.path());
    else fs::remove(entry.path());
  }
}

void FileHelper::ConfirmDirectory(const std::string& folder) { fs::create_directories(folder); }

// Combines the link and its destination: a link to a read-only folder gives ReparsePoint,
// Directory and ReadOnly together. A dangling link keeps ReparsePoint, and a missing path gives
// None.
FileAttributes FileHelper::GetAttributes(const std::string& path) {
  std::error_code ec;
  auto linkStatus = fs::symlink_status(path, ec);
  if (ec || !fs::exists(linkStatus)) return FileAttributes::None;
  FileAttributes attributes = FileAttributes::None;
  if (fs::is_symlink(linkStatus)) attributes = attributes | FileAttributes::ReparsePoint;
  auto status = fs::status(path, ec);
  if (!ec) {
    if (fs::is_directory(status)) attributes = attributes | FileAttributes::Directory;
    if ((status.permissions() & fs::perms::owner_write) == fs::perms::none)
      attributes = attributes | FileAttributes::ReadOnly;
  }
  std::string name = fs::path(path).filename().string();
  if (!name.empty() && name.front() == '.') attributes = attributes | FileAttributes::Hidden;
  // Normal is set only in place of an empty result, so it is not combined with another attribute.
  if (attributes == FileAttributes::None) attributes = FileAttributes::Normal;
  return attributes;
}

// ---------------------------------------------------------------- paths

std::string FileHelper::GetPathWithoutExtension(const std::string& path) {
  // "a/b.txt" gives "a/b", but a dot in a folder name counts too, so "v1.2/readme" gives "v1".
  auto dot = path.rfind('.');
  return dot == std::string::npos ? path : path.substr(0, dot);
}

std::string FileHelper::AbsoluteToRelativePath(const std::string& root, const std::string& path) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  // Only the path had its separators changed, so root must already use "/". With root "/app", the
  // path "/app/x/app/y.txt" gives "y.txt", because the last occurrence counts.
  auto at = p.rfind(root);
  if (at == std::string::npos) return p;
  std::string rest = p.substr(at + root.size());
  if (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  return rest;
}

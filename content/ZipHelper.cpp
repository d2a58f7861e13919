/*
 * Unpacks zips through a staging folder and packs folders into zips, both with libzip. Unpacking
 * first checks the whole entry list and the free space, then writes each entry into the staging
 * folder, and touches the destination only after the last one succeeded. Packing walks the source
 * tree recursively and names entries relative to the static rootPath, which CreateZip must set
 * before CreateZipFiles runs; calls to CreateZip therefore must not overlap. Failures travel up as
 * false with a reason in the caller's optional string.
 */
#include "content/ZipHelper.h"

#include <zip.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

#include "core/Extensions.h"
#include "engine/assets/Resources.h"

namespace fs = std::filesystem;

namespace {

// Returns false in every case, so a caller can report and leave in one statement; with a null
// error the reason is dropped.
bool Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// The folder without trailing separators ("a/b/" -> "a/b").
fs::path FolderPath(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return fs::path(folder);
}

// A failed zip_open leaves no archive to ask for its message, only a code. The text is copied
// before zip_error_fini releases it.
std::string OpenError(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string why = zip_error_strerror(&e);
  zip_error_fini(&e);
  return why;
}

// Discarding closes the archive without writing anything back, which suits one opened only for
// reading.
struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct FileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// One checked directory entry; size is the announced uncompressed size that WriteEntry later
// enforces.
struct Entry {
  zip_uint64_t index = 0;
  std::string name;
  bool folder = false;
  zip_uint64_t size = 0;
};

// Every entry's name and size checked before anything is written.
bool ListEntries(zip_t* archive, std::vector<Entry>& out, std::uint64_t& total, std::string* error) {
  zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0) return Fail(error, "cannot count the entries");
  if (static_cast<std::uint64_t>(count) > ZipHelper::maxEntryCount)
    return Fail(error, "the zip has " + std::to_string(count) + " entries, more than " +
                           std::to_string(ZipHelper::maxEntryCount));
  total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
        !(st.valid & ZIP_STAT_SIZE))
      return Fail(error, "cannot read entry " + std::to_string(i) + ": " + zip_strerror(archive));
    Entry e;
    e.index = static_cast<zip_uint64_t>(i);
    e.name = st.name;
    e.size = st.size;
    // A trailing slash marks a folder. It is stripped for the check, so "a/b/" is tested as "a/b"
    // and does not end in an empty segment.
    e.folder = !e.name.empty() && e.name.back() == '/';
    std::string path = e.folder ? e.name.substr(0, e.name.size() - 1) : e.name;
    if (!engine::Resources::IsSafeRelativePath(path))
      return Fail(error, "entry " + Quote(e.name) + " is not a safe relative path");
    // Compares the whole first segment: "background" and "background/x" are refused,
    // "background2/x" passes.
    if (path.substr(0, path.find('/')) == "background")
      return Fail(error, "entry " + Quote(e.name) + " writes into the hot-fix updater's own folder");
    if (!e.folder && e.size > ZipHelper::maxEntrySize)
      return Fail(error, "entry " + Quote(e.name) + " is larger than " + std::to_string(ZipHelper::maxEntrySize) +
                             " bytes (" + std::to_string(e.size) + ")");
    // Each entry is held to its announced size when written, so the sum bounds what is written.
    if (!e.folder) total += e.size;
    // Tested after each addition, so a long list stops early. With the default limits four entries
    // of 256 MiB reach exactly 1 GiB and pass; any further byte is refused.
    if (total > ZipHelper::maxTotalSize)
      return Fail(error, "the entries add up to more than " + std::to_string(ZipHelper::maxTotalSize) + " bytes");
    out.push_back(std::move(e));
  }
  return true;
}

// Copies one entry in 2 KiB blocks and counts what really comes out: more bytes than announced
// stops the copy before the excess block is written, fewer is refused at the end.
bool WriteEntry(zip_t* archive, const Entry& e, const fs::path& target, std::string* error) {
  std::unique_ptr<zip_file_t, FileCloser> in(zip_fopen_index(archive, e.index, 0));
  if (!in) return Fail(error, "cannot open entry " + Quote(e.name) + ": " + zip_strerror(archive));
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) return Fail(error, "cannot create " + target.string());
  char block[2048];
  zip_uint64_t total = 0;
  for (;;) {
    zip_int64_t n = zip_fread(in.get(), block, sizeof block);
    if (n < 0) return Fail(error, "cannot read entry " + Quote(e.name) + ": " + zip_file_strerror(in.get()));
    if (n == 0) break;
    total += static_cast<zip_uint64_t>(n);
    // The directory's size is only a claim; the data itself is held to it.
    if (total > e.size || total > ZipHelper::maxEntrySize)
      return Fail(error, "entry " + Quote(e.name) + " holds more bytes than it announces");
    out.write(block, n);
  }
  // Closing flushes the buffer, and a stream keeps its failed state, so the one test below covers
  // every write above as well as the flush.
  out.close();
  if (!out) return Fail(error, "cannot write " + target.string());
  if (total != e.size) return Fail(error, "entry " + Quote(e.name) + " is shorter than it announces");
  return true;
}

}  // namespace

bool ZipHelper::UnzipFile(const std::string& zipPath, const std::string& destination, std::string* error) {
  if (destination.empty()) return Fail(error, "no destination folder");
  const fs::path dest = FolderPath(destination);
  // The suffix is appended to the last path element, giving "a/b.partial" beside "a/b". Had
  // FolderPath left the trailing slash, "a/b/" would give "a/b/.partial", inside the destination.
  fs::path partial = dest;
  partial += ".partial";

  int code = 0;
  Archive archive(zip_open(zipPath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (!archive) return Fail(error, "cannot open zip " + zipPath + ": " + OpenError(code));
  std::vector<Entry> entries;
  std::uint64_t total = 0;
  if (!ListEntries(archive.get(), entries, total, error)) return false;
  // Room for every entry before the first is written.
  fs::path existing = fs::absolute(dest);
  // Free space can only be asked of an existing path, so this climbs from the destination to its
  // nearest existing ancestor; the root is its own parent, which ends the loop. When the query
  // itself fails, the space check is skipped.
  std::error_code spaceError;
  while (!fs::exists(existing, spaceError) && existing != existing.parent_path()) existing = existing.parent_path();
  const fs::space_info space = fs::space(existing, spaceError);
  if (!spaceError && space.available < total)
    return Fail(error, "not enough free space for " + zipPath + " (" + std::to_string(total) + " bytes, " +
                           std::to_string(space.available) + " free)");

  std::error_code ec;
  fs::remove_all(partial, ec);  // left over from a run that stopped half-way
  bool ok = true;
  try {
    fs::create_directories(partial);
    for (const Entry& e : entries) {
      fs::path target = partial / e.name;
      if (e.folder) {
        fs::create_directories(target);
        continue;
      }
      // A zip may list a file without an entry for its folder, so the parent is created here too.
      fs::create_directories(target.parent_path());
      if (!WriteEntry(archive.get(), e, target, error)) {
        ok = false;
        break;
      }
    }
    if (ok) {
      // A missing destination is put in place by one rename. A folder cannot be renamed over one
      // that has content, so an existing destination goes through MoveDirectory.
      if (!fs::exists(dest)) {
        fs::create_directories(dest.parent_path());
        fs::rename(partial, dest);
      } else {
        TollbrookMain::Extensions::MoveDirectory(partial.string(), dest.string());
      }
    }
  } catch (const std::exception& e) {
    // The filesystem calls above throw; turning that into a false result lets control reach the
    // cleanup below.
    ok = Fail(error, std::string("cannot unpack ") + zipPath + ": " + e.what());
  }
  // Reached after success and failure alike; once the folder was renamed away there is nothing
  // left to remove, which is no error.
  fs::remove_all(partial, ec);
  return ok;
}

bool ZipHelper::CreateZip(const std::string& sourceFolder, const std::string& zipPath, std::string* error) {
  rootPath = sourceFolder;
  if (rootPath.empty() || rootPath.back() != '/') rootPath += '/';
  int code = 0;
  zip_t* archive = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) return Fail(error, "cannot create zip " + zipPath + ": " + OpenError(code));
  if (!CreateZipFiles(rootPath, archive, error)) {
    zip_discard(archive);
    return false;
  }
  // libzip writes a temporary file beside the target and renames it.
  if (zip_close(archive) != 0) {
    // A failed zip_close leaves the archive open, so it still has to be discarded, and its message
    // must be copied before that.
    std::string why = zip_strerror(archive);
    zip_discard(archive);
    return Fail(error, "cannot write zip " + zipPath + ": " + why);
  }
  return true;
}

bool ZipHelper::CreateZipFiles(const std::string& folder, zip* archive, std::string* error) {
  std::error_code ec;
  std::vector<fs::path> children;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) children.push_back(it->path());
  if (ec) return Fail(error, "cannot list " + folder + ": " + ec.message());
  // Directory order is unspecified; sorting makes the entry order repeatable.
  std::sort(children.begin(), children.end());
  const std::time_t now = std::time(nullptr);
  for (const fs::path& child : children) {
    // symlink_status does not follow links, so a link to a folder is not descended into and cannot
    // lead the recursion in circles.
    fs::file_status status = fs::symlink_status(child, ec);
    if (fs::is_directory(status)) {
      // Folders get no entry of their own, so an empty one leaves no trace in the zip.
      if (!CreateZipFiles(child.string(), archive, error)) return false;
      continue;
    }
    if (!fs::is_regular_file(status)) continue;  // links and devices are not packed
    std::string name = child.string();
    // With rootPath "a/", the child "a/b/c.txt" becomes the entry "b/c.txt".
    if (name.compare(0, rootPath.size(), rootPath) == 0) name.erase(0, rootPath.size());
    std::replace(name.begin(), name.end(), '\\', '/');
    // This only records the path; libzip reads the content during zip_close, so the file must stay
    // in place until then.
    zip_source_t* source = zip_source_file(archive, child.c_str(), 0, -1);
    zip_int64_t index = source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      // The archive takes ownership of the source only when the add succeeds; after a failure it
      // must be freed here.
      if (source) zip_source_free(source);
      return Fail(error, "cannot add " + child.string() + ": " + zip_strerror(archive));
    }
    auto i = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive, i, ZIP_CM_DEFLATE, 9) != 0 || zip_file_set_mtime(archive, i, now, 0) != 0)
      return Fail(error, "cannot set up " + child.string() + ": " + zip_strerror(archive));
  }
  return true;
}

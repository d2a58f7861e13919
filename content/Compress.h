#pragma once
// Names and unpacking of the bundles the content server keeps compressed: a
// bundle whose manifest entry has IsCompress is served as its name + ".7z",
// in the single-stream LZMA layout of engine/assets/LzmaAlone.h (5 property
// bytes, the unpacked length as a signed 64-bit little-endian number, then
// the raw stream; not a 7z archive).
#include <string>

class Compress {
 public:
  Compress() = delete;

  static inline const std::string EXTENSION = ".7z";

  // The name contains ".7z" anywhere.
  static bool IsCompressFile(const std::string& name);
  static std::string GetCompressFileName(const std::string& name);  // name + ".7z"
  static std::string GetDefaultFileName(const std::string& name);   // every ".7z" removed

  // Unpacks src into dst (empty: GetDefaultFileName(src)). dst is replaced
  // only by a whole unpacked file; on any failure it is left as it was and
  // the decoder's message is logged. False when nothing was unpacked (also
  // when src does not exist).
  static bool DecompressFile(const std::string& src, const std::string& dst = {});
  // Packs src into dst (empty: GetCompressFileName(src)) with the encoder's
  // default settings, written whole.
  static bool CompressFile(const std::string& src, const std::string& dst = {});
  // Folders are not packed: always false.
  static bool CompressDirectory(const std::string& src, const std::string& dst);
};

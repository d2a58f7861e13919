/*
 * Holds the record in Data, moves it to and from disk through the JSON reader and writer, and
 * answers lookups by bundle name.
 */
#include "content/DownloadCache.h"

#include "content/SimpleJsonReader.h"
#include "content/SimpleJsonWriter.h"

bool DownloadCache::Load(const std::string& file) { return SimpleJsonReader::ReadStateFile(Data, file); }

bool DownloadCache::Save(const std::string& file) const { return SimpleJsonWriter::WriteToFile(Data, file); }

bool DownloadCache::HasData() const { return !Data.AssetBundles.empty(); }

bool DownloadCache::IsExist(const std::string& bundleName) const { return Data.AssetBundles.contains(bundleName); }

// An entry recorded with an empty hash looks the same as a missing one; IsExist tells them apart.
std::string DownloadCache::GetHash(const std::string& bundleName) const {
  auto it = Data.AssetBundles.find(bundleName);
  return it == Data.AssetBundles.end() ? std::string() : it->second.Hash;
}

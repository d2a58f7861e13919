/*
 * Packs texts into one string and takes them apart again; QueueSafeJson belongs before the
 * packing, so that a JSON text is not cut in two by its own plus signs.
 */
#include "promotion/StoredQueue.h"

namespace TAMSEL {

std::vector<std::string> SplitStoredQueue(const std::string& stored) {
  std::vector<std::string> texts;
  std::size_t from = 0;
  // After a closing separator, from equals the size, which substr accepts: the piece is empty and
  // is dropped below.
  while (from <= stored.size()) {
    const std::size_t at = stored.find("+++", from);
    std::string piece = stored.substr(from, at == std::string::npos ? std::string::npos : at - from);
    if (!piece.empty()) texts.push_back(std::move(piece));
    if (at == std::string::npos) break;
    from = at + 3;
  }
  return texts;
}

std::string JoinStoredQueue(const std::deque<std::string>& texts) {
  std::string stored;
  for (const std::string& text : texts) stored += text + "+++";
  return stored;
}

std::string QueueSafeJson(std::string json) {
  if (json.find("+++") == std::string::npos) return json;
  std::string out;
  out.reserve(json.size() + 16);
  char previous = 0;
  for (char c : json) {
    if (c == '+' && previous == '+') out += "\\u002b";
    else out += c;
    previous = c;
  }
  return out;
}

}  // namespace TAMSEL

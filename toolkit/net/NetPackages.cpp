/*
 * Turns text into package values: JSON replies into a parsed document handed to the package's own
 * overload, and single values into numbers or booleans. Bad text throws std::invalid_argument,
 * which Request in the HTTP queue catches when it comes from a converter and reports as a failed
 * request.
 */
#include "toolkit/net/NetPackages.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/assets/Json.h"

namespace TAMSEL {
namespace {

std::string Trimmed(const std::string& s) {
  std::size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The whole trimmed text must be consumed: " 42\n" gives 42, while "12x", an empty text or an
// overflow such as "256" for a byte throws. std::from_chars ignores the locale and takes no
// leading plus, so that is skipped first.
template <typename T>
T ParseNumber(const std::string& value, const char* what) {
  const std::string t = Trimmed(value);
  T out{};
  const char* begin = t.data();
  if (!t.empty() && t[0] == '+') ++begin;
  auto [end, ec] = std::from_chars(begin, t.data() + t.size(), out);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size())
    throw std::invalid_argument(std::string("\"") + value + "\" is not " + what);
  return out;
}

}  // namespace

void INetPackage::SerializeFromJson(const std::string& text) {
  if (engine::JsonNestingDepth(text) > engine::kMaxJsonDepth) throw std::invalid_argument("the reply nests too deep");
  NetJson data = NetJson::parse(text, nullptr, false);
  if (data.is_discarded()) throw std::invalid_argument("the reply is not JSON");
  SerializeFromJson(data);
}

double StringConvertPackege::To_double(const std::string& value) { return ParseNumber<double>(value, "a number"); }
float StringConvertPackege::To_float(const std::string& value) { return ParseNumber<float>(value, "a number"); }
std::int64_t StringConvertPackege::To_long(const std::string& value) {
  return ParseNumber<std::int64_t>(value, "a whole number");
}
int StringConvertPackege::To_int(const std::string& value) { return ParseNumber<int>(value, "a whole number"); }
std::uint8_t StringConvertPackege::To_byte(const std::string& value) {
  return ParseNumber<std::uint8_t>(value, "a byte (0 to 255)");
}
bool StringConvertPackege::To_bool(const std::string& value) {
  std::string t = Trimmed(value);
  // The cast to unsigned char is needed because std::tolower is undefined for negative char
  // values.
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (t == "true") return true;
  if (t == "false") return false;
  throw std::invalid_argument("\"" + value + "\" is not true or false");
}

std::shared_ptr<HttpRevPackage> ScriptSendPackage::RelevantRevPackage() {
  // Created once and kept, so posting the same package again fills the same response object, and a
  // changed api does not reach it.
  if (!response) {
    response = std::make_shared<ScriptRevPackage>();
    response->api = api;
  }
  return response;
}

}  // namespace TAMSEL

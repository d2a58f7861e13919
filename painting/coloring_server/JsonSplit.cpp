#include "painting/coloring_server/JsonSplit.h"

#include <cstddef>
#include <vector>

namespace Game::ColoringDraw::Data {

namespace {

// What an open level expects next (CharState::state).
enum Expect : int {
  kKeyOrClose = 0,    // an object just opened: a member name or '}'
  kKey = 1,           // after ',' in an object
  kColon = 2,         // after a member name
  kValue = 3,         // after ':' in an object, after ',' in an array
  kValueOrClose = 4,  // an array just opened: a value or ']'
  kCommaOrClose = 5,  // after a member or an element
};

bool IsTrimmed(char c) { return c == ' ' || c == '\r' || c == '\n'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool EndsToken(char c) {
  return IsBlank(c) || c == ',' || c == ':' || c == '[' || c == ']' || c == '{' || c == '}' || c == '"' || c == '\'';
}

// A JSON number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsNumber(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && t[i] == '-') ++i;
  if (i >= t.size() || !IsDigit(t[i])) return false;
  if (t[i] == '0') {
    ++i;
  } else {
    while (i < t.size() && IsDigit(t[i])) ++i;
  }
  if (i < t.size() && t[i] == '.') {
    ++i;
    if (i >= t.size() || !IsDigit(t[i])) return false;
    while (i < t.size() && IsDigit(t[i])) ++i;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (i >= t.size() || !IsDigit(t[i])) return false;
    while (i < t.size() && IsDigit(t[i])) ++i;
  }
  return i == t.size();
}

bool IsLiteral(std::string_view t) { return t == "true" || t == "false" || t == "null" || IsNumber(t); }

// A string opened by the quote at text[at], ending at the same quote; '\'
// escapes the next character. On success `end` is just past the closing
// quote; on failure it is the offending index (or `limit` when unclosed).
bool ScanString(std::string_view text, std::size_t at, std::size_t limit, JsonSplit::CharState& level,
                std::size_t& end) {
  const char quote = text[at];
  level.escapeChar = false;
  for (std::size_t j = at + 1; j < limit; ++j) {
    const char ch = text[j];
    if (level.escapeChar) {
      level.escapeChar = false;
    } else if (ch == '\\') {
      level.escapeChar = true;
    } else if (ch == quote) {
      end = j + 1;
      return true;
    } else if (static_cast<unsigned char>(ch) < 0x20) {
      end = j;  // a raw control character (a line break) inside a string
      return false;
    }
  }
  end = limit;
  return false;
}

}  // namespace

bool JsonSplit::IsJson(std::string_view text, int& errorIndex) {
  errorIndex = 0;
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsTrimmed(text[begin])) ++begin;
  while (end > begin && IsTrimmed(text[end - 1])) --end;
  if (end - begin < 2) return false;
  const char first = text[begin];
  const char last = text[end - 1];
  if (!((first == '{' && last == '}') || (first == '[' && last == ']'))) return false;

  auto fail = [&errorIndex](std::size_t at) {
    errorIndex = static_cast<int>(at);
    return false;
  };

  // Open levels, innermost last; a nested level is scanned to its end before
  // its parent goes on.
  std::vector<CharState> open;
  auto openLevel = [&open](char bracket) {
    CharState level;
    level.jsonStart = true;
    level.arrayStart = bracket == '[';
    level.state = level.arrayStart ? kValueOrClose : kKeyOrClose;
    open.push_back(level);
  };
  auto closeLevel = [&open] {
    open.pop_back();
    if (!open.empty()) open.back().childrenStart = false;
  };
  bool opened = false;

  std::size_t i = begin;
  while (i < end) {
    const char c = text[i];
    if (IsBlank(c)) {
      ++i;
      continue;
    }
    if (open.empty()) {
      if (opened) return fail(i);  // something after the outermost close
      openLevel(c);                // the first character is '{' or '['
      opened = true;
      ++i;
      continue;
    }
    CharState& level = open.back();
    switch (level.state) {
      case kKeyOrClose:
      case kKey:
        if (c == '}' && level.state == kKeyOrClose) {
          closeLevel();
          ++i;
          break;
        }
        if (c != '"' && c != '\'') return fail(i);
        {
          std::size_t after = 0;
          level.keyStart = static_cast<int>(i);
          if (!ScanString(text, i, end, level, after)) return fail(after);
          i = after;
        }
        level.state = kColon;
        break;
      case kColon:
        if (c != ':') return fail(i);
        level.state = kValue;
        level.setDicValue = true;
        ++i;
        break;
      case kValue:
      case kValueOrClose:
        if (c == ']' && level.state == kValueOrClose) {
          closeLevel();
          ++i;
          break;
        }
        level.valueStart = static_cast<int>(i);
        level.state = kCommaOrClose;
        level.setDicValue = false;
        if (c == '{' || c == '[') {
          level.childrenStart = true;
          openLevel(c);  // `level` is not used after this
          ++i;
        } else if (c == '"' || c == '\'') {
          std::size_t after = 0;
          if (!ScanString(text, i, end, level, after)) return fail(after);
          i = after;
        } else {
          std::size_t j = i;
          while (j < end && !EndsToken(text[j])) ++j;
          if (!IsLiteral(text.substr(i, j - i))) return fail(i);
          i = j;
        }
        break;
      case kCommaOrClose:
        if (c == ',') {
          level.state = level.arrayStart ? kValue : kKey;
          level.keyStart = -1;
          level.valueStart = -1;
          ++i;
        } else if (c == (level.arrayStart ? ']' : '}')) {
          closeLevel();
          ++i;
        } else {
          return fail(i);
        }
        break;
      default:
        return fail(i);
    }
  }
  if (!open.empty()) return fail(end);  // still open at the end
  return true;
}

bool JsonSplit::IsJson(std::string_view text) {
  int errorIndex = 0;
  return IsJson(text, errorIndex);
}

}  // namespace Game::ColoringDraw::Data

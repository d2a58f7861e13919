#pragma once
// Tells whether a script's text is a JSON object or array before the uploader
// sends it. The check follows JSON's structure (objects, arrays, strings,
// numbers, true, false, null) and also takes strings in single quotes.
//
//   int at = 0;
//   if (!Game::ColoringDraw::Data::JsonSplit::IsJson(text, at)) Log(at);
#include <string>
#include <string_view>

namespace Game::ColoringDraw::Data {

class JsonSplit {
 public:
  JsonSplit() = delete;

  // Scan state of one open object or array.
  struct CharState {
    bool jsonStart = false;      // the object or array has been opened
    bool setDicValue = false;    // an object member's value is expected (after ':')
    bool escapeChar = false;     // the previous string character was a '\'
    bool arrayStart = false;     // this level is an array, not an object
    bool childrenStart = false;  // a nested object or array is open inside it
    int state = 0;               // what comes next (see JsonSplit.cpp)
    int keyStart = -1;           // index of the current member name, -1 when none
    int valueStart = -1;         // index of the current value, -1 when none
    bool isError = false;
  };

  // Carriage returns, line feeds and spaces at both ends are ignored. The
  // rest must begin with '{' and end with '}', or begin with '[' and end with
  // ']', and be well formed. On false, errorIndex is the index (in text as
  // given) of the first character that breaks the structure, or the index
  // just past the last character before the trimmed end when an object,
  // array or string is still open there; 0 when the text is too short or
  // not enclosed.
  static bool IsJson(std::string_view text, int& errorIndex);
  static bool IsJson(std::string_view text);
};

}  // namespace Game::ColoringDraw::Data

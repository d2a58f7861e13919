#pragma once
// A count, for the process, of the failures of calls into Lua: syntax and
// run-time errors of scripts, whoever caught them. The player's exit code
// reports a run in which a script failed.
#include <cstdint>

namespace engine::lua {

void NoteScriptError();
std::uint64_t ScriptErrorCount();

}  // namespace engine::lua

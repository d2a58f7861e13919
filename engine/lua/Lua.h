#pragma once
// The Lua binding helper: states, conversions, class registration and the
// binding check. See engine/lua/README.md.
#include "engine/lua/Bind.h"
#include "engine/lua/BindingCheck.h"
#include "engine/lua/Convert.h"
#include "engine/lua/Registry.h"
#include "engine/lua/State.h"

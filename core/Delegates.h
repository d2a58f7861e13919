#pragma once
// The fixed callback types scripts hand to the host. A Lua function given
// where one of them is expected becomes a callback through the Lua binding
// (engine/lua): each call is protected, a failure is logged and gives the
// default result, and once its state is closed the callback does nothing.
#include <functional>
#include <string>

#include "engine/core/GameObject.h"

using ED_Void = std::function<void()>;
using ED_Void_I = std::function<void(int)>;
using ED_Void_B = std::function<void(bool)>;
using ED_Void_F = std::function<void(float)>;
using ED_Void_S = std::function<void(std::string)>;
using ED_Bool_I = std::function<bool(int)>;
using ED_Void_Go = std::function<void(engine::GameObject*)>;
using ED_Void_Go_I = std::function<void(engine::GameObject*, int)>;

// The generic families: the result type comes first, the argument types follow.
template <typename R>
using ED_0Param_Return = std::function<R()>;
template <typename R, typename A1>
using ED_1Param_Return = std::function<R(A1)>;
template <typename R, typename A1, typename A2>
using ED_2Param_Return = std::function<R(A1, A2)>;
template <typename R, typename A1, typename A2, typename A3>
using ED_3Param_Return = std::function<R(A1, A2, A3)>;
template <typename R, typename A1, typename A2, typename A3, typename A4>
using ED_4Param_Return = std::function<R(A1, A2, A3, A4)>;

template <typename A1>
using ED_1Param = std::function<void(A1)>;
template <typename A1, typename A2>
using ED_2Param = std::function<void(A1, A2)>;
template <typename A1, typename A2, typename A3>
using ED_3Param = std::function<void(A1, A2, A3)>;
template <typename A1, typename A2, typename A3, typename A4>
using ED_4Param = std::function<void(A1, A2, A3, A4)>;

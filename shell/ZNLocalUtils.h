#pragma once
// The half of ZNUtils that needs no native part, one concern per class: scene
// hit tests and objects, files, texts, small helpers, and geometry and colour.
// All members are static; callers and scripts use them as ZNUtils::X.
#include "shell/ZNFileUtils.h"
#include "shell/ZNMathUtils.h"
#include "shell/ZNSceneUtils.h"
#include "shell/ZNSmallUtils.h"
#include "shell/ZNTextUtils.h"

class ZNLocalUtils : public ZNSceneUtils,
                     public ZNFileUtils,
                     public ZNTextUtils,
                     public ZNSmallUtils,
                     public ZNMathUtils {};

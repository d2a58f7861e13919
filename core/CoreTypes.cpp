#include "core/CoreTypes.h"

#include "core/AnimationCurveAsset.h"
#include "core/ConsoleLogWindow.h"
#include "core/CoroutineManager.h"
#include "core/Daddy.h"
#include "core/EventTriggerListener.h"
#include "core/RuntimeDebug.h"
#include "core/UiSupport.h"
#include "core/SettingAsset.h"
#include "engine/assets/ComponentFactory.h"

void RegisterCoreTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  engine::ComponentFactory::Register<SettingAsset>("SettingAsset");
  engine::ComponentFactory::Register<CoroutineRunner>("CoroutineRunner");
  engine::ComponentFactory::Register<Coroutine_Runner>("Coroutine_Runner");
  engine::ComponentFactory::Register<TAMSEL::MODULE::EventTriggerListener>("EventTriggerListener");
  engine::ComponentFactory::Register<RuntimeDebug>("RuntimeDebug");
  engine::ComponentFactory::Register<TAMSEL::MODULE::SafeAreaVui>("SafeAreaVui");
  engine::ComponentFactory::Register<TAMSEL::MODULE::FloatingImage>("FloatingImage");
  engine::ComponentFactory::Register<TAMSEL::MODULE::SortLayerHelperScript>("SortLayerHelperScript");
  engine::ComponentFactory::Register<TAMSEL::MODULE::FocusInputFields>("FocusInputFields");
  engine::ComponentFactory::Register<ConsoleLogWindow>("ConsoleLogWindow");
  engine::ComponentFactory::Register<FPSCounter>("FPSCounter");
  engine::ComponentFactory::Register<Daddy>("Daddy");
  engine::ComponentFactory::Register<TAMSEL::MODULE::AnimationCurveAsset>("AnimationCurveAsset");
}


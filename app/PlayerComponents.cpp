#include "app/PlayerComponents.h"

#include "engine/assets/ComponentFactory.h"
#include "engine/core/Log.h"

namespace player {

std::map<std::string, long>& LifeCycleProbe::Totals() {
  static std::map<std::string, long> totals;
  return totals;
}

void LifeCycleProbe::Note(const char* event) {
  ++Totals()[event];
  if (logEvents) engine::Log::Info(label + ": " + event);
}

void RegisterPlayerTypes() { engine::ComponentFactory::Register<LifeCycleProbe>("LifeCycleProbe"); }

}  // namespace player

#include "panels/PanelTypes.h"

#include "engine/assets/ComponentFactory.h"

void RegisterPanelTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  // One line per panel component, by the name scenes use.
}

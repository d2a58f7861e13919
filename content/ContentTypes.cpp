#include "content/ContentTypes.h"

#include "content/AssetBundleManager.h"
#include "content/AssetBundleSubGameManager.h"
#include "content/CoroutineExecutor.h"
#include "engine/assets/ComponentFactory.h"

void RegisterContentTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  engine::ComponentFactory::Register<AssetBundleManager>("AssetBundleManager");
  engine::ComponentFactory::Register<AssetBundleSubGameManager>("AssetBundleSubGameManager");
  engine::ComponentFactory::Register<CoroutineExecutor>("CoroutineExecutor");
}

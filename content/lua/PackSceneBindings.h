#pragma once
// host.AssetBundleSubGameManager's FirstSceneName: the first scene the
// running game's pack lists, which a menu opens the game with.
void RegisterPackSceneBindings();

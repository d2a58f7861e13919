#pragma once
// Lua bindings of the coloring content download, under host.*:
//   DownloadModule.DownloadManager   Instance, InitDownload, StartDownload,
//       StartDownloadLoop, StartDownLoadQueue, DownLoadResConfig, CheckAsset,
//       GetNetPath, UpdateResConfig, RemoveRedundancy, Unload,
//       CheckAndCreatePath, IsLoading / IsError / IsInited, IsLoopRunning,
//       and the shared lists _versionPath and _resConfig (read only)
//   DownLoadResources                DownloadRootName, ResourceRootPathOfRunTime,
//       ResourceRootPathOfEditor, GetResourceRootPath, LoadAsset(type, bundle, asset)
//   AssetBundleUpdateType            None, Delete, Update
//   ResConfigNode, PathPair          records ({path = ..., orvanePath = ..., vesrion = ..., updateType = ...},
//                                    {originPath = ..., targetPath = ...})
//
//   local dm = host.DownloadModule.DownloadManager.Instance
//   dm:StartDownloadLoop({"pictures/animals.ab"},
//                        function(p) print("progress", p) end,
//                        function(ok) if ok then Open() end end)
//   local cat = host.DownLoadResources.LoadAsset("Texture2D", "pictures/animals.ab", "assets/pictures/cat.png")
//
// Callbacks may be nil; the trailing ones may be left out.
// Idempotent; runs again after engine::lua::ResetBindings().
void RegisterColoringDownloadBindings();

// The component type for the factory: "DownloadManager".
void RegisterColoringDownloadTypes();

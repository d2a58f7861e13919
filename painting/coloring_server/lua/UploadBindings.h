#pragma once
// Lua bindings of the coloring uploader and the saved string list, under host.*:
//   Game.ColoringDraw.Data.UploadDataHelper   Init, GetInstance, GetBundleId,
//       GetConfVersion, GetUrl, UploadMessage (a JSON text or a table),
//       UploadTexture, GetDateTime, CreateGetData and ResentIntervals
//   Game.ColoringDraw.Data.UploadType          Image, DrawMessage, InstallMessage, Time
//   Game.ColoringDraw.Data.JsonSplit           IsJson(text) -> ok, errorIndex
//   SaveDataManager                            Instance, listData and the list operations
//
//   local U = host.Game.ColoringDraw.Data.UploadDataHelper
//   U.Init()
//   U.UploadMessage(U.GetUrl(host.Game.ColoringDraw.Data.UploadType.DrawMessage), {pattern = "p1", seconds = 40})
//   U.GetDateTime(function(now) print(now) end)
//   local saved = host.SaveDataManager.Instance
//   saved:SaveListData("album/page1.png")
//   local list = saved:ReadListData()     -- nil when nothing was ever saved
//
// Registers the painting bindings too (the drawings are host.engine.Texture2D).
// Idempotent; runs again after engine::lua::ResetBindings().
void RegisterColoringUploadBindings();

// The component types for the factory: "UploadDataHelper", "SaveDataManager".
void RegisterColoringUploadTypes();

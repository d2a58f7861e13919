#pragma once
// Lua bindings of the synchronous downloader (DownLoadQueue, HttpHelper).
void RegisterDownloadQueueBindings();

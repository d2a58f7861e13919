#pragma once
// The content subsystem's script bindings, registered in parts (one file each,
// to keep each compile small) by RegisterContentBindings.
namespace content_parts {
void BindPackManagers();
void BindPackUpdate();
void BindDownloadSide();
void BindCatalogue();
void BindLocalState();
void BindLocalStatePictures();
}  // namespace content_parts

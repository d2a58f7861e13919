#pragma once
// Developer check of the resumable downloader: on its first frame it fetches
// "p001main" from the bundle folder in `url` into the persistent data folder
// at the shared speed limit and logs every progress step, every failure (as
// an error) and the end ("----Finished", also as an error).
//
// `url` is serialised; its default is the main app's bundle folder on the
// catalogue's server of this build (debug or production), so a scene or a
// test can point it at another server.
#include <memory>
#include <string>

#include "content/WebRequestDownload.h"
#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/Routine.h"

class WebRequestDownloadTest : public engine::Component {
 public:
  static inline const std::string kFileName = "p001main";

  WebRequestDownloadTest();

  // The bundle folder the file is fetched from (url + "p001main").
  std::string url;

  static void Describe(engine::Fields<WebRequestDownloadTest>& f) { f.Field("url", &WebRequestDownloadTest::url); }

  // The transfer under test; null before the first frame.
  const WebRequestDownload* request() const { return request_.get(); }

  void Start() override;

 private:
  engine::Routine Run();

  std::unique_ptr<WebRequestDownload> request_;
};

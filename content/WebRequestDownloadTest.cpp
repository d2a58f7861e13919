/*
 * Runs a single resumable download and logs how it goes. Start launches the Run coroutine, which
 * creates the transfer in request_, hands it two logging callbacks and suspends until it ends.
 */
#include "content/WebRequestDownloadTest.h"

#include <fmt/format.h>

#include "content/Common.h"
#include "content/Platform.h"
#include "content/SummaryModel.h"
#include "core/G.h"
#include "engine/core/Log.h"

using engine::Log;

namespace {

std::string DefaultBundleFolder() {
  const std::string& base = SummaryModel::servers().Pick();
  // With no server picked, url stays empty instead of being built from an empty base.
  return base.empty() ? std::string() : Common::CalcAssetBundleDownloadURL(base);
}

}  // namespace

WebRequestDownloadTest::WebRequestDownloadTest() : url(DefaultBundleFolder()) {}

void WebRequestDownloadTest::Start() { StartRoutine(Run()); }

engine::Routine WebRequestDownloadTest::Run() {
  request_ = std::make_unique<WebRequestDownload>(url);
  // Both run on the transfer's threads; they only log.
  auto notify = [](WebRequestDownload&, std::int64_t bytes, float speed, float progress) {
    // The fraction becomes a percentage here: 0.5 prints as 50%.
    Log::Info(fmt::format("---->{}   {}KB/S  {}%", bytes, speed, progress * 100));
  };
  auto error = [](WebRequestDownload& d) { Log::Error(ToString(d.errorCode())); };
  co_await request_->StartYield(Platform::PERSISTENT_DATA_PATH(), kFileName, 0, notify, error, G::SPEED_LIMITATION);
  Log::Error("----Finished");
}

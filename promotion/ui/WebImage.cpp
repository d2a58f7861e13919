/*
 * Loads the picture for the current address and draws it inset. FixedUpdate notices a changed url
 * and asks the fetch function; on a miss, Download goes to the network and passes the result to
 * the cache function. mCachUrl holds the last address handled, whether or not it gave a picture,
 * so the same one is not started again at every step.
 */
#include "promotion/ui/WebImage.h"

#include "core/G.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/net/WebRequest.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/RectTransform.h"

namespace MoreGame {

void WebImage::set_extend(engine::Vector2 value) {
  if (value.x == m_Extend.x && value.y == m_Extend.y) return;
  m_Extend = value;
  SetVerticesDirty();
}

void WebImage::SetNativeSize() {
  if (!texture_) return;
  engine::ui::RectTransform* rt = rectTransform();
  if (!rt) return;
  // With both anchors at one point, the size delta is the size itself.
  rt->set_anchorMax(rt->anchorMin());
  rt->set_sizeDelta({static_cast<float>(texture_->width()) + m_Extend.x,
                     static_cast<float>(texture_->height()) + m_Extend.y});
  SetAllDirty();
}

void WebImage::FixedUpdate() {
  if (url.empty() || url == mCachUrl) return;
  // A download of the address before is no longer wanted.
  if (download_) StopRoutine(download_);
  std::shared_ptr<engine::Texture2D> fetched = fetchImageAction ? fetchImageAction(url) : nullptr;
  if (fetched) set_texture(fetched);
  else download_ = StartRoutine(Download(url, kTries));
  mCachUrl = url;
}

// One routine for all tries, so stopping it stops the transfer on its way too.
engine::Routine WebImage::Download(std::string address, int tries) {
  if (engine::Application::internetReachability() == engine::NetworkReachability::NotReachable) co_return;
  for (int i = 0; i < tries && !mIsSucceed; ++i) {
    engine::Log::Info("Fetching: " + address);
    auto request = engine::WebRequest::GetTexture(address);
    request->Send();
    co_await engine::WaitForAsync(request);
    if (request->isNetworkError() || request->isHttpError() || request->isDataError()) {
      engine::Log::Error("failed to fetch: " + address + "\n" + request->error());
    } else if (std::shared_ptr<engine::Texture2D> texture = request->texture(); texture && texture->width() >= kMinWidth) {
      mIsSucceed = true;
      set_texture(texture);
      if (cacheImageAction) cacheImageAction(texture, address, false);
    }
    co_await G::HalfSeconds;
  }
}

void WebImage::OnPopulateMesh(engine::ui::VertexHelper& vh) {
  RoundCornerRawImage::OnPopulateMesh(vh);
  const engine::Rect rect = GetPixelAdjustedRect();
  const float w = rect.width, h = rect.height;
  // An empty rectangle would divide by zero, and one smaller than the extend would get a negative
  // scale and flip the mesh.
  if (w <= 0.f || h <= 0.f || w < m_Extend.x || h < m_Extend.y) return;
  // A width of 110 with an extend of 10 is scaled by 100/110 and drawn 100 wide, which undoes what
  // SetNativeSize adds.
  const float sx = (w - m_Extend.x) / w, sy = (h - m_Extend.y) / h;
  for (engine::ui::UIVertex& v : vh.vertices()) {
    v.position.x *= sx;
    v.position.y *= sy;
  }
}

}  // namespace MoreGame

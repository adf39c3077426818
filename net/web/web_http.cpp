/*
 * Wraps an engine request for the scripts and turns its finished body into bytes, a texture, an
 * archive or an audio clip. The WebRequest functions build a wrapper with a normalized URL,
 * timeout and headers, and nothing is sent before SendWebRequest. Polling isDone also decodes the
 * body into okData, which texture needs, while archives and clips are made from the undecoded
 * body. After Dispose the request is gone, and the accessors give empty results instead of
 * failing.
 */
#include "net/web/web_http.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "engine/io/log.h"
#include "engine/res/asset_decode.h"
#include "engine/res/assets.h"
#include "engine/res/bundle.h"
#include "engine/res/picture.h"
#include "net/gzip.h"

namespace net::web {

using engine::web::HandlerKind;
using engine::web::HttpRequest;

WebHttp::WebHttp(engine::web::WebDriver& driver, std::string url)
    : EngineWeb(std::make_shared<HttpRequest>(std::move(url))), driver_(&driver) {}

WebHttp::WebHttp(engine::web::WebDriver& driver, std::shared_ptr<HttpRequest> request)
    : EngineWeb(std::move(request)), driver_(&driver) {}

// No value means that no upload was set or the request is gone, which differs from an upload of
// zero bytes.
std::optional<Bytes> WebHttp::uploadRaw() const {
  if (!EngineWeb || !EngineWeb->hasUpload()) return std::nullopt;
  return EngineWeb->uploadData();
}

// An upload can be set once; a second call throws and leaves the first in place. After Dispose the
// call does nothing.
void WebHttp::set_uploadRaw(Bytes data) {
  if (!EngineWeb) return;
  if (EngineWeb->hasUpload()) throw std::runtime_error("已设置上传数据");
  EngineWeb->SetUpload(std::move(data));
}

// A missing or unknown key selects the plain buffer, so a mistyped name gives no error.
void WebHttp::SetHandler(const std::optional<std::string>& key, const std::optional<std::string>& arg) {
  if (!EngineWeb) return;
  HttpRequest& r = *EngineWeb;
  std::string k = key.value_or("");
  if (k == "DownloadHandlerAssetBundle") {
    r.handler = HandlerKind::AssetBundle;
    r.crc = 4294967295u;
  } else if (k == "DownloadHandlerAudioClip") {
    r.handler = HandlerKind::AudioClip;
    r.audioType = kWavAudioType;
    const std::string a = arg.value_or("");
    int v = 0;
    auto [end, ec] = std::from_chars(a.data(), a.data() + a.size(), v);
    // The whole text must be a number: "20" is taken, while "20x", an empty text or a value too
    // large for int keeps the WAV default.
    if (!a.empty() && ec == std::errc() && end == a.data() + a.size()) r.audioType = v;
  } else if (k == "DownloadHandlerFile") {
    r.handler = HandlerKind::File;
    r.filePath = arg.value_or("");
  } else {
    r.handler = HandlerKind::Buffer;
  }
}

void WebHttp::SetRequestHeader(const std::string& name, const std::string& value) {
  if (EngineWeb) EngineWeb->SetRequestHeader(name, value);
}

std::string WebHttp::GetRequestHeader(const std::string& name) const {
  return EngineWeb ? EngineWeb->GetRequestHeader(name) : std::string();
}

std::map<std::string, std::string> WebHttp::GetResponseHeaders() const {
  std::map<std::string, std::string> out;
  if (EngineWeb)
    for (const auto& [n, v] : EngineWeb->responseHeaders().items()) out[n] = v;
  return out;
}

std::optional<std::string> WebHttp::GetResponseHeader(const std::string& name) const {
  if (!EngineWeb) return std::nullopt;
  const std::string* v = EngineWeb->responseHeaders().Find(name);
  if (!v) return std::nullopt;
  return *v;
}

WebHttp& WebHttp::SendWebRequest() {
  if (EngineWeb) {
    if (EngineWeb->handler == HandlerKind::None) EngineWeb->handler = HandlerKind::Buffer;
    driver_->Send(EngineWeb);
  }
  return *this;
}

// An empty engine error becomes no value, so callers can test for presence.
std::optional<std::string> WebHttp::error() const {
  if (!EngineWeb || EngineWeb->error().empty()) return std::nullopt;
  return EngineWeb->error();
}

bool WebHttp::isDone() {
  OkDone();
  return EngineWeb && EngineWeb->isDone();
}

// Decodes at most one body: once okData is set, later calls return at once. It is reached through
// isDone, so a caller that never polls has no okData.
void WebHttp::OkDone() {
  if (!EngineWeb || !EngineWeb->isDone() || okData) return;
  const HttpRequest& r = *EngineWeb;
  try {
    if (r.result() == HttpRequest::Result::ProtocolError || r.result() == HttpRequest::Result::ConnectionError)
      engine::Log::Error("请求失败：" + r.error());
    // The host never runs as the one platform whose engine inflates by itself, so a body
    // marked gzip is always inflated here.
    const std::string* enc = r.responseHeaders().Find("Content-Encoding");
    std::string e = enc ? *enc : std::string();
    // Lower-cased so that "GZIP" is recognized as well.
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!e.empty() && e == "gzip") {
      try {
        okData = net::GzipInflate(r.body());
      } catch (const std::exception&) {
        okData.reset();  // not gzip after all: no result, and the next read tries again
      }
    } else {
      okData = r.body();
    }
    const std::string* len = r.responseHeaders().Find("Content-Length");
    int32_t n = 0;
    auto parsed = len ? std::from_chars(len->data(), len->data() + len->size(), n) : std::from_chars_result{};
    // The header counts if it is a plain number that fits. For a gzip body that is usually the
    // compressed size: 300 bytes that inflate to 1000 give 300 with the header and 1000 without
    // it.
    if (len && !len->empty() && parsed.ec == std::errc() && parsed.ptr == len->data() + len->size())
      ContentLength = n;
    else
      ContentLength = okData ? static_cast<int32_t>(okData->size()) : 0;
  } catch (const std::exception& ex) {
    engine::Log::Error(std::string("请求解析错误：") + ex.what());
  }
}

void WebHttp::Dispose() {
  if (EngineWeb) EngineWeb->Abort();
  EngineWeb.reset();
  okData.reset();
  _texture.reset();  // the texture itself stays until it is destroyed
}

// Needs okData, so isDone must have seen the end of the request first. The texture is kept for
// later calls, but a failed decode is not remembered and is tried again.
engine::res::Texture2D* WebHttp::texture() {
  if (!okData) return nullptr;
  if (!_texture) _texture = engine::res::CreateTextureFromImage(std::string(okData->begin(), okData->end()));
  return _texture.get();
}

bool WebHttp::Succeeded(HandlerKind kind) const {
  return EngineWeb && EngineWeb->isDone() && EngineWeb->handler == kind &&
         EngineWeb->result() == HttpRequest::Result::Success;
}

engine::res::ResourceBundle* WebHttp::assetBundle() {
  if (!bundleMade_ && Succeeded(HandlerKind::AssetBundle)) {
    // Set before opening, so an archive that does not load is reported once and not tried again on
    // each call.
    bundleMade_ = true;
    std::string why;
    auto bundle = engine::res::ResourceBundle::Open(EngineWeb->body(), &why);
    if (bundle) bundle_ = engine::res::KeepUntilDestroyed(std::move(bundle));
    else engine::Log::Error("the archive of " + EngineWeb->url + " does not load: " + why);
  }
  return EngineWeb ? bundle_.get() : nullptr;
}

engine::res::AudioClip* WebHttp::audioClip() {
  if (!clipMade_ && Succeeded(HandlerKind::AudioClip)) {
    clipMade_ = true;
    const auto& body = EngineWeb->body();
    auto clip = std::make_unique<engine::res::AudioClip>();
    const bool wav = engine::res::ReadWavHeader(std::string(body.begin(), body.end()), clip.get());
    // Clips are kept encoded; only a WAV clip (the default type) has a header to check.
    if (wav || EngineWeb->audioType != kWavAudioType) {
      clip->data.assign(body.begin(), body.end());
      clip_ = engine::res::KeepUntilDestroyed(std::move(clip));
    } else {
      engine::Log::Error("the clip of " + EngineWeb->url + " is no WAV audio");
    }
  }
  return EngineWeb ? clip_.get() : nullptr;
}

// Lets libcurl parse the URL and write it out again, which gives one normalized form. URLENCODE
// asks for escaping on entry, and NON_SUPPORT_SCHEME admits schemes that libcurl itself cannot
// transfer.
std::string WebRequest::GetUrl(const std::string& url) {
  CURLU* u = curl_url();
  CURLUcode rc = curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_URLENCODE | CURLU_NON_SUPPORT_SCHEME);
  char* out = nullptr;
  if (rc == CURLUE_OK) rc = curl_url_get(u, CURLUPART_URL, &out, 0);
  // Copied before curl_free, and both curl objects are released before the throw, so a bad URL
  // leaks nothing.
  std::string result = out ? out : "";
  curl_free(out);
  curl_url_cleanup(u);
  if (rc != CURLUE_OK) throw std::runtime_error("Invalid URI: " + std::string(curl_url_strerror(rc)));
  return result;
}

// Entries with a missing or empty name are skipped, while a missing value is set as an empty text.
// A null request or table is a no-op.
void WebRequest::ApplyHeaders(HttpRequest* r, const HeaderTable* headers) {
  if (!r || !headers) return;
  for (const auto& [k, v] : *headers) {
    std::string name = k.value_or("");
    if (name.empty()) continue;
    r->SetRequestHeader(name, v.value_or(""));
  }
}

namespace {
// Common start of the three methods below. An invalid URL throws here, before a wrapper exists.
std::shared_ptr<WebHttp> Make(engine::web::WebDriver& d, const std::string& url, const char* method,
                              const HeaderTable* headers) {
  auto r = std::make_shared<HttpRequest>(WebRequest::GetUrl(url), method);
  r->timeoutSeconds = WebRequest::kTimeoutSeconds;
  WebRequest::ApplyHeaders(r.get(), headers);
  return std::make_shared<WebHttp>(d, r);
}
}  // namespace

std::shared_ptr<WebHttp> WebRequest::Get(engine::web::WebDriver& d, const std::string& url, const HeaderTable* headers) {
  return Make(d, url, "GET", headers);
}

std::shared_ptr<WebHttp> WebRequest::Post(engine::web::WebDriver& d, const std::string& url,
                                          const engine::web::WebForm& form, const HeaderTable* headers) {
  auto w = Make(d, url, "POST", headers);
  // The upload follows the caller's headers and brings the form's own content type, which has to
  // match the way the form encoded its body.
  w->EngineWeb->SetUpload(form.body(), form.contentType());
  return w;
}

std::shared_ptr<WebHttp> WebRequest::Put(engine::web::WebDriver& d, const std::string& url, Bytes body,
                                         const HeaderTable* headers) {
  auto w = Make(d, url, "PUT", headers);
  // Unlike Post, no content type is passed along with the body.
  w->EngineWeb->SetUpload(std::move(body));
  return w;
}

}  // namespace net::web

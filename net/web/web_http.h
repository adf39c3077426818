#pragma once
// The scripts' engine-style requests: WebRequest builds them, WebHttp carries one, chooses how its
// body is received, sends it and, once the scripts see it done, post-processes the reply once
// (gzip bodies inflated, the content length recorded). Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/object.h"
#include "engine/web/http_client.h"

namespace engine::res {
class AudioClip;
class ResourceBundle;
class Texture2D;
}  // namespace engine::res

namespace net::web {

using Bytes = std::vector<uint8_t>;
// A request header table in the scripts' order; a missing key or value is nullopt.
using HeaderTable = std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>>;

class WebHttp {
 public:
  static constexpr int kWavAudioType = 20;  // the audio type code of WAV clips
  // New(url): a GET for the URL as given, no time-out, no handler.
  WebHttp(engine::web::WebDriver& driver, std::string url);
  WebHttp(engine::web::WebDriver& driver, std::shared_ptr<engine::web::HttpRequest> request);

  std::shared_ptr<engine::web::HttpRequest> EngineWeb;
  int32_t ContentLength = 0;
  std::optional<Bytes> okData;

  std::string url() const { return EngineWeb ? EngineWeb->url : std::string(); }
  void set_url(std::string v) { if (EngineWeb) EngineWeb->url = std::move(v); }
  std::string method() const { return EngineWeb ? EngineWeb->method : std::string(); }
  void set_method(std::string v) { if (EngineWeb) EngineWeb->method = std::move(v); }
  int32_t timeout() const { return EngineWeb ? EngineWeb->timeoutSeconds : 0; }
  void set_timeout(int32_t s) { if (EngineWeb) EngineWeb->timeoutSeconds = s; }

  std::optional<Bytes> uploadRaw() const;
  // Throws "已设置上传数据" when the request already has an upload body.
  void set_uploadRaw(Bytes data);

  // Installs a download handler by key; nil or an unknown key gives the buffer handler.
  void SetHandler(const std::optional<std::string>& key, const std::optional<std::string>& arg);
  void SetRequestHeader(const std::string& name, const std::string& value);
  std::string GetRequestHeader(const std::string& name) const;
  std::map<std::string, std::string> GetResponseHeaders() const;
  std::optional<std::string> GetResponseHeader(const std::string& name) const;

  WebHttp& SendWebRequest();
  // The engine's done flag; the first read that sees it post-processes the reply.
  bool isDone();
  int32_t responseCode() const { return EngineWeb ? static_cast<int32_t>(EngineWeb->responseCode()) : 0; }
  std::optional<std::string> error() const;
  std::string text() const { return EngineWeb ? EngineWeb->text() : std::string(); }
  Bytes data() const { return EngineWeb ? EngineWeb->body() : Bytes(); }
  std::string okText() const { return okData ? std::string(okData->begin(), okData->end()) : std::string(); }
  // The picture in okData as a texture, made on the first read and kept while it is not
  // destroyed; null without okData or when okData is no PNG or JPEG picture.
  engine::res::Texture2D* texture();
  // What the archive or audio handler made of a successful reply, once; null otherwise.
  engine::res::ResourceBundle* assetBundle();
  engine::res::AudioClip* audioClip();
  void Dispose();

 private:
  void OkDone();
  bool Succeeded(engine::web::HandlerKind kind) const;
  engine::web::WebDriver* driver_;
  engine::Ref<engine::res::Texture2D> _texture;
  engine::Ref<engine::res::ResourceBundle> bundle_;
  engine::Ref<engine::res::AudioClip> clip_;
  bool bundleMade_ = false, clipMade_ = false;
};

// The static factories. A URL that does not parse throws.
struct WebRequest {
  static std::string GetUrl(const std::string& url);
  static std::shared_ptr<WebHttp> Get(engine::web::WebDriver& d, const std::string& url,
                                      const HeaderTable* headers = nullptr);
  static std::shared_ptr<WebHttp> Post(engine::web::WebDriver& d, const std::string& url,
                                       const engine::web::WebForm& form, const HeaderTable* headers = nullptr);
  static std::shared_ptr<WebHttp> Put(engine::web::WebDriver& d, const std::string& url, Bytes body,
                                      const HeaderTable* headers);
  static constexpr int kTimeoutSeconds = 10;
  static void ApplyHeaders(engine::web::HttpRequest* r, const HeaderTable* headers);
};

}  // namespace net::web

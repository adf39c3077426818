#pragma once
// Util's form posts on the engine's web driver. The request is sent at once and runs as the
// installed driver is pumped (the frame loop); scripts poll the returned handle.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/web/http_client.h"

namespace framework::Util {

// The driver the posts go through; the host installs the one its frame loop pumps.
void UseWebDriver(engine::web::WebDriver* driver);

// Header entries as the script's table gives them: name text, value text.
using PostHeaders = std::vector<std::pair<std::string, std::string>>;

// Sends only the given headers (entries with an empty name skipped, a repeated name raises
// std::invalid_argument). The form's content type goes out only when no "Content-Type" is
// given, so a multipart body keeps its boundary. Null when form is null (after the headers
// were checked).
std::shared_ptr<engine::web::HttpRequest> PostHttp(const std::string& url, const engine::web::WebForm* form,
                                                   const PostHeaders& hash);
// The form's own body and content type; null when form is null.
std::shared_ptr<engine::web::HttpRequest> UploadPost(const std::string& url, const engine::web::WebForm* form);

}  // namespace framework::Util

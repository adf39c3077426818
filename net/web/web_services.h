#pragma once
// What the scripts' web classes need from the host: the frame-pumped request driver, the update
// folder of the ranged downloader and the data folder of the file downloader. The application
// installs one at start-up and pumps its driver once per frame.

#include <functional>
#include <memory>
#include <string>

#include "engine/web/http_client.h"

namespace net::web {

struct WebServices {
  engine::web::WebDriver driver;
  std::function<std::string()> updateDataPath;  // ends in "/"
  std::function<std::string()> dataFolder;
  std::string extraCaFile;  // an authority trusted beside the system's (tests)
};

void SetWebServices(std::shared_ptr<WebServices> services);
// Throws when none is installed.
WebServices& Web();

}  // namespace net::web

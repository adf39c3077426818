#pragma once
// What the scripts' web classes need from the host: the frame-pumped request driver, the update
// folder of the ranged downloader and the data folder of the file downloader. The application
// installs one at start-up and pumps its driver once per frame.

#include <functional>
#include <memory>
#include <string>

#include "engine/web/http_client.h"
#include "net/web/web_socket.h"

namespace net::web {

struct WebServices {
  engine::web::WebDriver driver;
  std::function<std::string()> updateDataPath;  // ends in "/"
  std::function<std::string()> dataFolder;
  std::string extraCaFile;  // an authority trusted beside the system's (tests)
  // WebSocket events waiting for the main thread; drained once per frame beside the driver.
  std::shared_ptr<MainQueue> mainQueue = std::make_shared<MainQueue>();
};

void SetWebServices(std::shared_ptr<WebServices> services);
// Throws when none is installed.
WebServices& Web();

}  // namespace net::web

/*
 * Reads a picture named by an incoming message and passes its bytes to the script handlers.
 * ReceiveMessage routes by method name: Message checks the name and size, reads the file and calls
 * OnGetFilePath, while CloseCameraController calls OnCloseCameraControl. The sender gets no word
 * of a refused picture; that shows only in the log.
 */
#include "bridges/open_camera_or_album.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/io/log.h"
#include "framework/core/platform_facts.h"

namespace {

// A name from the Android side stays inside the folder: no absolute path, no ".." step.
bool StaysInside(const std::string& name) {
  const std::filesystem::path p(name);
  if (name.empty() || p.is_absolute()) return false;
  // Whole path components are compared, so "a/../b.jpg" is refused while "a..b.jpg" passes.
  for (const auto& part : p)
    if (part == "..") return false;
  return true;
}

}  // namespace

void OpenCameraOrAlbum::Message(const std::string& name) {
  const std::string path = framework::PlatformFacts::Current().persistentDataPath + "/" + name;
  std::error_code ec;
  if (!StaysInside(name)) {
    engine::Log::Error("图片路径" + path + " (outside the data folder, not read)");
    return;
  }
  // With the error_code overloads a missing or unreadable file does not throw; it ends at the
  // closing log line.
  if (std::filesystem::is_regular_file(path, ec)) {
    const auto length = std::filesystem::file_size(path, ec);
    if (!ec) {
      engine::Log::Error("图片长度：" + std::to_string(length));
      if (static_cast<int64_t>(length) < kMaxPictureBytes && OnGetFilePath) {
        // Read at most the cap: a file that grew past it since its size was taken is too big.
        std::ifstream in(path, std::ios::binary);
        // The buffer has the full cap, so filling it shows that the file reached the limit. A
        // shorter read sets the stream's eof and fail flags but not bad, hence the test on bad()
        // alone.
        std::vector<uint8_t> bytes(static_cast<size_t>(kMaxPictureBytes));
        in.read(reinterpret_cast<char*>(bytes.data()), kMaxPictureBytes);
        const auto got = in.gcount();
        if (got < kMaxPictureBytes && !in.bad()) {
          bytes.resize(static_cast<size_t>(got));
          const auto handlers = OnGetFilePath;  // a handler may change the event
          handlers(engine::lua::LuaBytes(std::move(bytes)));
        } else {
          engine::Log::Error("图片长度：" + std::to_string(got) + "+ (the file grew past the cap, not handed on)");
        }
      }
    }
  }
  engine::Log::Error("图片路径" + path);
}

void OpenCameraOrAlbum::CloseCameraController(const std::string&) {
  engine::Log::Error("调用相机结束了！");
  const auto handlers = OnCloseCameraControl;
  handlers();
}

bool OpenCameraOrAlbum::ReceiveMessage(std::string_view method, const engine::MessageArg& arg) {
  // An argument that is not text becomes "", which StaysInside refuses.
  const auto* text = std::get_if<std::string>(&arg);
  const std::string msg = text ? *text : std::string();
  if (method == "Message") Message(msg);
  else if (method == "CloseCameraController") CloseCameraController(msg);
  else return false;
  return true;
}

/*
 * Checks how local URLs turn into file paths and how Get reads such files: the request is already
 * done when it returns, with either text or an error.
 */
#include "engine/web/web_request.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/temp_dir.h"

namespace engine::web {
namespace {

// The "!/assets" marker is cut out without doubling a slash. An empty path means the URL is not
// local, or is a jar URL lacking the marker.
TEST(WebRequest, LocalUrls) {
  struct Case {
    const char* url;
    const char* path;
  };
  const Case cases[] = {
      {"jar:file:///pkg!/assets/mainfiles.txt", "/pkg/mainfiles.txt"},
      {"jar:file:///pkg/!/assets/lua/files.txt", "/pkg/lua/files.txt"},
      {"file:///tmp/a.txt", "/tmp/a.txt"},
      {"http://127.0.0.1/x", ""},
      {"jar:file:///pkg/no-assets", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WebRequest::LocalPathOf(c.url), c.path) << c.url;
}

TEST(WebRequest, ReadsPackageFilesAndReportsMissingOnes) {
  fhtest::TempDir own("fh_web");
  const auto& dir = own.path();
  std::ofstream(dir / "a.txt") << "hello";
  auto ok = WebRequest::Get("jar:file://" + dir.string() + "!/assets/a.txt");
  EXPECT_TRUE(ok->isDone());
  EXPECT_EQ(ok->error(), "");
  EXPECT_EQ(ok->text(), "hello");
  auto missing = WebRequest::Get("jar:file://" + dir.string() + "!/assets/b.txt");
  EXPECT_TRUE(missing->isDone());
  EXPECT_NE(missing->error(), "");
  EXPECT_TRUE(missing->bytes().empty());
}

}  // namespace
}  // namespace engine::web

/*
 * Checks the pure string rules that turn asset and script paths into bundle names, file names,
 * cache keys and target folders. Tables pair each input with its expected result, with the odd
 * shapes such as doubled slashes, missing folders and empty names next to the plain ones.
 */
#include "engine/res/bundle_names.h"

#include <gtest/gtest.h>

namespace engine::res {
namespace {

struct SplitCase {
  const char* path;
  const char* prefix;
  const char* bundle;
  const char* file;
};

TEST(BundleNames, SplitsFolderIntoLowerCaseBundleName) {
  // The cut is at the last slash. For "UI/Main//x.png" the folder part is "UI/Main/", whose
  // remaining slashes turn into underscores, hence the trailing one in "res_ui_main_". The bundle
  // name is lowered in case but the file name is not.
  const SplitCase cases[] = {
      {"A/B/c.png", "res", "res_a_b", "c.png"},
      {"c.png", "res", "res", "c.png"},
      {"/c.png", "res", "res", "/c.png"},  // a leading "/" is not a folder
      {"Icons/Icon.png", "res", "res_icons", "Icon.png"},
      {"UI/Main//x.png", "res", "res_ui_main_", "x.png"},
      {"a/", "res", "res_a", ""},
      {"GameModule/FishGame/_AssetsBundleRes/Panel/Login.template.json", "res",
       "res_gamemodule_fishgame__assetsbundleres_panel", "Login.template.json"},
      {"CsLinkLua/Message", "lua", "lua_cslinklua", "Message"},
  };
  for (const SplitCase& c : cases) {
    BundleAndFile bf = SplitBundlePath(c.path, c.prefix);
    EXPECT_EQ(bf.bundle, c.bundle) << c.path;
    EXPECT_EQ(bf.file, c.file) << c.path;
  }
}

TEST(BundleNames, AssetStemCutsBeforeLastDotUnlessItIsFirst) {
  const std::pair<const char*, const char*> cases[] = {
      {"c.png", "c"}, {"a.b.png", "a.b"}, {".png", ".png"}, {"noext", "noext"}, {"x.", "x"}, {"", ""}};
  for (auto [file, stem] : cases) EXPECT_EQ(AssetStem(file), stem) << file;
}

TEST(BundleNames, AssetKeyKeepsCallerCaseAndStartsWithBundleFileName) {
  // The key is joined without a separator, so the extension runs straight into the asset name.
  EXPECT_EQ(AssetKey("res_a_b", ".bnd", "c"), "res_a_b.bndc");
  EXPECT_NE(AssetKey("res_a", ".bnd", "Icon"), AssetKey("res_a", ".bnd", "icon"));
  // rfind with start position 0 can match only at the beginning, which makes this a prefix test.
  EXPECT_EQ(AssetKey("res_a", ".bnd", "Icon").rfind(BundleFileName("res_a", ".bnd"), 0), 0u);
}

TEST(BundleNames, BundleFileNameAddsExtensionOnce) {
  EXPECT_EQ(BundleFileName("res_a", ".bnd"), "res_a.bnd");
  EXPECT_EQ(BundleFileName("res_a.bnd", ".bnd"), "res_a.bnd");
  EXPECT_EQ(BundleFileName("", ".bnd"), ".bnd");
}

TEST(BundleNames, ResourceBundleFolders) {
  // In the last row both occurrences of "res_gamemodule_" disappear and the part from
  // "__assetsbundleres" on is cut, leaving "a_b".
  const std::pair<const char*, const char*> cases[] = {
      {"res_component_ui.bnd", "component/res/"},
      {"res_gamemodule_fishgame__assetsbundleres_panel.bnd", "fishgame/res/"},
      {"res_gamemodule_component__assetsbundleres_x.bnd", "component/res/"},  // "component" wins
      {"res_gamemodule_a_res_gamemodule_b__assetsbundleres_x.bnd", "a_b/res/"},
  };
  for (auto [name, folder] : cases) {
    auto f = ResourceBundleFolder(name);
    ASSERT_TRUE(f.has_value()) << name;
    EXPECT_EQ(*f, folder) << name;
  }
  // Names that fit no rule give no value, so a caller has to check before using the folder.
  EXPECT_FALSE(ResourceBundleFolder("res.bnd").has_value());
  EXPECT_FALSE(ResourceBundleFolder("res_ui.bnd").has_value());
}

TEST(BundleNames, ScriptBundleFoldersAndAssets) {
  EXPECT_EQ(ScriptBundleFolder("lua_component_script.bnd"), "component/lua/");
  EXPECT_EQ(ScriptBundleFolder("lua_fishgame_script_ui.bnd"), "fishgame/lua/");
  // Without a "_script" part the folder falls back to the common "lua/".
  EXPECT_EQ(ScriptBundleFolder("lua_cslinklua.bnd"), "lua/");
  EXPECT_EQ(ScriptBundleFolder("lua.bnd"), "lua/");

  // A path that already ends in ".lua" gives the same asset as one without it, so the extension is
  // not doubled.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"CsLinkLua/Message", "lua_cslinklua", "Message.lua.bytes"},
      {"CsLinkLua/Message.lua", "lua_cslinklua", "Message.lua.bytes"},
      {"main", "lua", "main.lua.bytes"},
  };
  for (auto [path, bundle, asset] : cases) {
    ScriptAsset sa = ScriptAssetFor(path);
    EXPECT_EQ(sa.bundle, bundle) << path;
    EXPECT_EQ(sa.asset, asset) << path;
  }
}

TEST(BundleNames, CaseInsensitiveContains) {
  EXPECT_TRUE(ContainsIgnoreCase("res_goldfish.bnd", "fish"));
  EXPECT_TRUE(ContainsIgnoreCase("RES_FISH.bnd", "fish"));
  EXPECT_FALSE(ContainsIgnoreCase("res_bird.bnd", "fish"));
  // An empty search text is contained in any name.
  EXPECT_TRUE(ContainsIgnoreCase("x", ""));
}

}  // namespace
}  // namespace engine::res

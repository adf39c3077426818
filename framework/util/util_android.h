#pragma once
// Util's helpers for other Android packages, over the host activity of the (simulated) Android
// side: the running package's name, whether a package is installed, and launching one.

#include <string>
#include <vector>

namespace engine::android {
class AndroidSide;
}

namespace framework {

// What the simulated phone answers for the package calls; the host installs it with the default
// answers, tests with their own packages.
struct PackageAnswers {
  std::string ownPackage = "com.fishhost.demo";
  std::vector<std::string> installed = {"com.fishhost.demo"};
  // Registers the package manager, package list, intent, context and notice methods.
  void Install(engine::android::AndroidSide& side) const;
};

}  // namespace framework

namespace framework::Util {

bool CheckPackageName(const std::string& packageName);
bool CheckInstallNewPackage(const std::string& packageName);
// Starts the package's launch activity, or logs and shows "Package <name> not exsits on device.".
void JumpOtherApk(const std::string& packageName);

}  // namespace framework::Util

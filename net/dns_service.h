#pragma once
// Turns host names into address texts for the scripts and rewrites a URL's host into an
// address. The HTTP-DNS provider behind it is empty in this system, so every resolution ends
// at the resolver (net/net_host.h), which tests replace.

#include <optional>
#include <string>
#include <vector>

#include "framework/core/base.h"

namespace net {

// A registry manager: the start-up command adds it to "GameManager" under "DnsService".
class DnsService : public framework::Manager {
 public:
  static bool isHttpDnsEnabled;
  static std::string _accountId;
  static std::string _secretKey;  // never logged
  bool isInited = false;

  // The manager's start callback.
  void Start() override { isInited = false; }

  void SetHttpDnsAccount(std::string accountId, std::string secretKey);
  void HttpDnsEnabled(bool enabled);
  void HttpDnsPreResolveHosts(const std::vector<std::string>& hosts);
  std::optional<std::string> HttpDnsParseHost(const std::string& host);
  std::optional<std::string> ParseIpFromHost(const std::string& host);
  std::string ParseIpFromUrl(const std::string& url);
  struct UrlRewrite {
    bool replaced = false;
    std::string url;
    std::string host;
  };
  UrlRewrite TryParseIpFromUrl(const std::string& url);

 private:
  // The provider's calls; empty steps in this system.
  static void nativeInitSDK(const std::string&, const std::string&) {}
  static void nativeSetPreResolveHosts(const std::vector<std::string>&) {}
  static std::string nativeGetIpByHostAsync(const std::string&) { return {}; }
};

}  // namespace net

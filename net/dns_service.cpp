/*
 * Looks a host up through HTTP-DNS first and the shared resolver second. URL rewriting uses the
 * HTTP-DNS answer alone, so without one the URL comes back unchanged. The account must be set
 * before HttpDnsEnabled(true), because initialisation happens there and HTTP-DNS lookups are
 * skipped until it has.
 */
#include "net/dns_service.h"

#include <exception>

#include "net/net_host.h"

namespace net {

bool DnsService::isHttpDnsEnabled = false;
std::string DnsService::_accountId;
std::string DnsService::_secretKey;

void DnsService::SetHttpDnsAccount(std::string accountId, std::string secretKey) {
  _accountId = std::move(accountId);
  _secretKey = std::move(secretKey);
}

void DnsService::HttpDnsEnabled(bool enabled) {
  isHttpDnsEnabled = enabled;
  // If the account is still missing, the flag is set but isInited stays false; a later call with
  // true can finish the job.
  if (enabled && !isInited && !_accountId.empty() && !_secretKey.empty()) {
    nativeInitSDK(_accountId, _secretKey);
    isInited = true;
  }
}

void DnsService::HttpDnsPreResolveHosts(const std::vector<std::string>& hosts) {
  nativeSetPreResolveHosts(hosts);
}

std::optional<std::string> DnsService::HttpDnsParseHost(const std::string& host) {
  if (isHttpDnsEnabled && isInited) return nativeGetIpByHostAsync(host);
  return std::nullopt;
}

std::optional<std::string> DnsService::ParseIpFromHost(const std::string& host) {
  auto answer = HttpDnsParseHost(host);
  // An engaged but empty answer also means no result, so both states are tested.
  if (answer && !answer->empty()) return answer;
  if (ParseAddressLiteral(host, nullptr)) return host;
  try {
    auto list = ResolveHost(host);
    // The first IPv6 address wins over earlier IPv4 ones. front() has an element because
    // ResolveHost throws on an empty list.
    for (auto& a : list)
      if (a.v6) return a.text;
    return list.front().text;
  } catch (const std::exception& e) {
    NetLog(LogLevel::Error, e.what());
    return answer;
  }
}

DnsService::UrlRewrite DnsService::TryParseIpFromUrl(const std::string& url) {
  UrlRewrite r;
  if (!isHttpDnsEnabled) {
    r.url = url;
    return r;
  }
  std::string rest = url, query;
  if (size_t q = rest.find('?'); q != std::string::npos) {
    query = rest.substr(q);
    rest = rest.substr(0, q);
  }
  size_t sep = rest.find("://");
  if (sep != std::string::npos) {
    const size_t start = sep + 3;
    std::string after = rest.substr(start);
    size_t s = after.find('/');
    size_t c = after.find(':');
    const long ls = s == std::string::npos ? -1 : static_cast<long>(s);
    const long lc = c == std::string::npos ? -1 : static_cast<long>(c);
    if (lc >= 2 && ls > 0 && lc < ls) r.host = after.substr(0, c);
    else if (ls > 1) r.host = after.substr(0, s);
    if (!r.host.empty()) {
      auto addr = HttpDnsParseHost(r.host);
      if (addr && !addr->empty()) {
        // Only the authority's host is rewritten; the same text in the path stays.
        rest = rest.substr(0, start) + *addr + after.substr(r.host.size());
        r.replaced = true;
      }
    }
  }
  r.url = rest + query;
  return r;
}

std::string DnsService::ParseIpFromUrl(const std::string& url) {
  auto r = TryParseIpFromUrl(url);
  return r.replaced ? r.url : url;
}

}  // namespace net

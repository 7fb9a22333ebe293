#include "core/os/ProxySettings.h"

#include <cstdlib>
#include <string_view>

namespace {

std::string proxyServer(const char* value) {
  if (value == nullptr) return {};
  std::string_view text(value);
  constexpr std::string_view kBlanks = " \t\r\n";
  std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  text = text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return std::string(text);
}

// The lower-case variable, else the upper-case one.
std::string proxyVariable(const EnvironmentLookup& lookup, const char* lower, const char* upper) {
  std::string server = proxyServer(lookup(lower));
  return server.empty() ? proxyServer(lookup(upper)) : server;
}

}  // namespace

std::optional<std::string> environmentProxy(const EnvironmentLookup& lookup) {
  std::string any = proxyVariable(lookup, "all_proxy", "ALL_PROXY");
  std::string http = proxyVariable(lookup, "http_proxy", "HTTP_PROXY");
  std::string https = proxyVariable(lookup, "https_proxy", "HTTPS_PROXY");
  if (http.empty()) http = any;
  if (https.empty()) https = any;
  if (http.empty() && https.empty()) return std::nullopt;
  if (http == https) return http;
  if (https.empty()) return "http=" + http;
  if (http.empty()) return "https=" + https;
  return "http=" + http + ";https=" + https;
}

std::optional<std::string> environmentProxy() {
  return environmentProxy([](const char* name) -> const char* { return std::getenv(name); });
}

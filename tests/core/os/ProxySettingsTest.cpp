#include "core/os/ProxySettings.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace proxy_settings_test {

struct Case {
  std::string name;
  std::map<std::string, std::string> variables;
  std::optional<std::string> proxy;
};

TEST(EnvironmentProxy, ReadsTheProxyVariablesAsAProxyList) {
  const std::vector<Case> cases = {
      {"none", {}, std::nullopt},
      {"empty and blank values", {{"http_proxy", ""}, {"HTTPS_PROXY", "  "}}, std::nullopt},
      {"one proxy for both",
       {{"http_proxy", "proxy:3128"}, {"https_proxy", "proxy:3128"}},
       "proxy:3128"},
      {"all_proxy for both", {{"ALL_PROXY", "socks5://gate:1080/"}}, "socks5://gate:1080"},
      {"only http", {{"http_proxy", "http://proxy:80/"}}, "http=http://proxy:80"},
      {"only https, upper case", {{"HTTPS_PROXY", " secure:443\n"}}, "https=secure:443"},
      {"two proxies", {{"http_proxy", "a:1"}, {"https_proxy", "b:2"}}, "http=a:1;https=b:2"},
      {"lower case first", {{"http_proxy", "low:1"}, {"HTTP_PROXY", "up:2"}}, "http=low:1"},
      {"a scheme's own over all_proxy",
       {{"all_proxy", "any:9"}, {"https_proxy", "b:2"}},
       "http=any:9;https=b:2"},
      {"user name and password kept",
       {{"http_proxy", "http://user:secret@proxy:8080/"},
        {"https_proxy", "http://user:secret@proxy:8080"}},
       "http://user:secret@proxy:8080"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto lookup = [&](const char* name) -> const char* {
      auto found = c.variables.find(name);
      return found == c.variables.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(environmentProxy(lookup), c.proxy);
  }
}

}  // namespace proxy_settings_test

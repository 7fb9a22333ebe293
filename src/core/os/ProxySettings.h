#pragma once

#include <functional>
#include <optional>
#include <string>

// The user's manual proxy as the environment gives it to the desktop's programs: the variables
// http_proxy, https_proxy and all_proxy (each read in lower case first, then in upper case).
//
// The answer takes the form of a proxy list: "server" when one proxy serves both schemes,
// "http=server;https=server" when they differ, or the one scheme that has a proxy
// ("https=server"). A server is the variable's value with blanks and a trailing '/' removed; it
// may carry a user name and password ("http://user:secret@host:8080"), so the answer must never
// be written to a log. Empty when no variable names a proxy. no_proxy is not reported.
std::optional<std::string> environmentProxy();

// The same from the variables `lookup` answers (null or empty: not set); for tests.
using EnvironmentLookup = std::function<const char*(const char* name)>;
std::optional<std::string> environmentProxy(const EnvironmentLookup& lookup);

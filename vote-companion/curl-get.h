/* CurlGet: the companion's one synchronous HTTPS GET over libcurl (it does not link the
 * studio's HTTP layer).  Certificates and host names are verified against CaBundle() or
 * the system's bundle; ResolveEntries() apply.  Its lines go to standard output, each with
 * the URL cut before its query (where the session id travels).  Calling thread. */
#pragma once

#include <string>

namespace taviplug
{

/* The longest reply body CurlGet takes: far above the gift list it fetches. */
constexpr size_t kCurlGetMaxBody = 8u << 20;

/* Fetches url into body (emptied first, and empty again after a failure); status is set
 * only when a reply was read (a status of 400 or more fails the transfer and leaves it as
 * the caller set it).  True when the transfer succeeded.  Bounded to 3 s and to
 * kCurlGetMaxBody bytes of body (a longer one fails). */
bool CurlGet(const std::string &url, std::string &body, long &status);

/* url without "?" and what follows. */
std::string UrlWithoutQuery(const std::string &url);

} // namespace taviplug

/* The star battle page's URLs without widgets: the page of an activity message and the
 * session a navigated URL still needs.  The session id is percent-encoded wherever it is
 * appended.  Any thread. */
#pragma once

#include <string>

/* The page of a "SHOW": url + "&zub=1&sessionid=" + session; when url holds
 * "redirect_uri", url followed by the percent-encoding of that suffix instead. */
std::string StarActivityPageUrl(const std::string &url, const std::string &session);

/* True when a navigated URL lacks the text "sessionid" and must be loaded again with
 * StarSessionSuffix appended. */
bool StarUrlLacksSession(const std::string &url);
/* "&zub=1&sessionid=" + the encoded session (always with "&"). */
std::string StarSessionSuffix(const std::string &session);

/* The star battle page's URL rules. */
#include "pk-star-urls.h"

#include "text-helpers.h"

std::string StarSessionSuffix(const std::string &session)
{
	return "&zub=1&sessionid=" + UrlEncode(session);
}

std::string StarActivityPageUrl(const std::string &url, const std::string &session)
{
	if (url.find("redirect_uri") != std::string::npos)
		return url + UrlEncode("&zub=1&sessionid=" + session);
	return url + StarSessionSuffix(session);
}

bool StarUrlLacksSession(const std::string &url)
{
	return url.find("sessionid") == std::string::npos;
}

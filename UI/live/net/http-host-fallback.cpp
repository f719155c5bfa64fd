/* The API host fallback. */
#include "http-host-fallback.h"

#include "http-client-internal.h"
#include "live-endpoints.h"

#include <arpa/inet.h>

namespace
{

/* Where the host of url starts: after "scheme://", or after a leading "//", else 0. */
size_t host_start(const std::string &url)
{
	size_t sep = url.find("://");
	if (sep != std::string::npos && sep > 0 &&
	    url.find_first_of("/?#") == sep + 1 /* the scheme holds none of them */)
		return sep + 3;
	return url.compare(0, 2, "//") == 0 ? 2 : 0;
}

bool is_ipv4(const std::string &host)
{
	struct in_addr addr;
	return inet_pton(AF_INET, host.c_str(), &addr) == 1;
}

} // namespace

HttpHostFallback::HttpHostFallback()
{
	pthread_mutex_init(&lock, nullptr);
}

HttpHostFallback *HttpHostFallback::Instance()
{
	static HttpHostFallback *instance = new HttpHostFallback();
	return instance;
}

bool HttpHostFallback::SplitUrl(std::string url, std::string &path)
{
	if (url.empty())
		return false;
	size_t start = host_start(url);
	size_t end = url.find_first_of("/?#", start);
	if (end == std::string::npos || url[end] != '/')
		return false;
	path = url.substr(end);
	return true;
}

bool HttpHostFallback::Request(std::string response, std::string url, std::string &reply,
			       std::string post_body)
{
	pthread_mutex_lock(&lock);
	// Once filled, the list is kept, so endpoints set later do not change it; an empty list is
	// read from the settings again on the next call.
	if (hosts.empty())
		hosts = GetLiveEndpoints().fallback_hosts;
	pthread_mutex_unlock(&lock);

	std::string path;
	if (!SplitUrl(url, path))
		return false;
	size_t start = host_start(url);
	const std::string authority = url.substr(start, url.find('/', start) - start);
	const size_t colon = authority.rfind(':');
	const std::string name =
	    colon == std::string::npos ? authority : authority.substr(0, colon);
	// The rebuilt URLs are https, so a URL without a port gets the https default in its resolve
	// entry.
	const std::string port = colon == std::string::npos ? "443" : authority.substr(colon + 1);

	// Held across the blocking requests, so another caller waits for the whole walk, not for one
	// host.
	pthread_mutex_lock(&lock);
	for (const std::string &host : hosts) {
		long status = 0;
		bool ok;
		if (is_ipv4(host))
			ok = http_request_resolved(response, "https://" + authority + path, true,
						   post_body, status,
						   name + ":" + port + ":" + host);
		else
			ok = http_request_resolved(response, "https://" + host + path, true,
						   post_body, status, std::string());
		if (ok && status == 200) {
			reply = response;
			pthread_mutex_unlock(&lock);
			return true;
		}
	}
	pthread_mutex_unlock(&lock);
	return false;
}

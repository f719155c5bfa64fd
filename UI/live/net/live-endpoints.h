/* Where the live service is: the API host, the fallback addresses, the image host, the web
 * origin and a resolve table.  They are settings of this client, not constants: the
 * program may set them at start-up, and without that they come from the environment
 * (which tests set to reach the local stand-in) over the defaults.
 *
 * Environment (read once, on first use):
 *   TAVI_LIVE_API_HOST        host[:port] of the API
 *   TAVI_LIVE_FALLBACK_HOSTS  comma-separated fallback hosts or IPv4 addresses
 *   TAVI_LIVE_IMAGE_BASE      https base URL of the image host (no trailing "/")
 *   TAVI_LIVE_WEB_ORIGIN      https origin of the service's web pages
 *   TAVI_LIVE_RESOLVE         comma-separated "host:port:address" entries that every
 *                             request applies, so a test name reaches a local address
 * All functions may be called from any thread. */
#pragma once

#include "service-defaults.h"

#include <string>
#include <vector>

struct LiveEndpoints {
	std::string api_host = kDefaultServiceApiHost;
	std::vector<std::string> fallback_hosts = {"192.0.2.10"};
	std::string image_base = "https://img.tavi.test";
	std::string web_origin = kDefaultServiceWebOrigin;
	std::vector<std::string> resolve;
};

/* The endpoints in force. */
LiveEndpoints GetLiveEndpoints();

/* Replaces the endpoints (the image host also becomes the base of head-image URLs).
 * Requests already running keep what they started with. */
void SetLiveEndpoints(const LiveEndpoints &endpoints);

/* The defaults overridden by the environment variables that are set and not empty. */
LiveEndpoints LiveEndpointsFromEnvironment();

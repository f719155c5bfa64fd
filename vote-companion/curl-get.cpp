/* CurlGet over libcurl's easy interface. */
#include "curl-get.h"
#include "service-access.h"

#include <curl/curl.h>

#include <cstdio>

namespace taviplug
{

// Performs a blocking HTTPS GET with a new curl handle for each call. CurlGet sets the options,
// libcurl delivers the body piece by piece to AppendBody, and the outcome is printed with the URL
// shortened by UrlWithoutQuery. A URL without "?" comes back whole, since find then yields npos.
std::string UrlWithoutQuery(const std::string &url)
{
	return url.substr(0, url.find('?'));
}

/* A short count ends the transfer: a body past the ceiling is never held whole. */
static size_t AppendBody(char *data, size_t size, size_t count, void *user)
{
	auto *body = static_cast<std::string *>(user);
	// With 8388000 bytes held, a piece of 1000 would make 8389000, above the ceiling of 8388608,
	// so it is refused and libcurl reports a write error.
	if (body->size() + size * count > kCurlGetMaxBody)
		return 0;
	body->append(data, size * count);
	return size * count;
}

bool CurlGet(const std::string &url, std::string &body, long &status)
{
	body.clear();
	CURL *curl = curl_easy_init();
	if (!curl) {
		fputs("Create curl object fail\r\n", stdout);
		return false;
	}
	char error[CURL_ERROR_SIZE] = "";
	struct curl_slist *resolve = nullptr;
	for (const std::string &entry : ResolveEntries())
		resolve = curl_slist_append(resolve, entry.c_str());
	const std::string ca = CaBundle();

	curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
	curl_easy_setopt(curl, CURLOPT_USERAGENT, "taviPlugInVote");
	curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
	// This limit covers the whole transfer, connecting included, so it runs out long before the
	// connect limit of 100 s.
	curl_easy_setopt(curl, CURLOPT_TIMEOUT, 3L);
	curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 100L);
	curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 1L);
	curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
	curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendBody);
	curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
	curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
	curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
	curl_easy_setopt(curl, CURLOPT_SSL_ENABLE_ALPN, 0L);
	curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
	// Redirects are followed, so they need the same restriction: one that leads to plain http
	// fails the transfer.
	curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
	// Stops a reply whose announced length is too large before its body is read; AppendBody
	// catches those that announce none.
	curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t)kCurlGetMaxBody);
	if (!ca.empty())
		curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
	if (resolve)
		curl_easy_setopt(curl, CURLOPT_RESOLVE, resolve);

	const std::string shown = UrlWithoutQuery(url);
	const CURLcode code = curl_easy_perform(curl);
	long got = 0;
	bool ok = false;
	if (code == CURLE_OK &&
	    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &got) == CURLE_OK) {
		status = got;
		printf("Http request of URL \"%s\" error code: %ld\r\n", shown.c_str(), got);
		ok = true;
	} else {
		printf("Http request of URL \"%s\" failed: %s", shown.c_str(),
		       error[0] ? error : curl_easy_strerror(code));
	}
	fflush(stdout);
	if (!ok)
		body.clear();
	curl_easy_cleanup(curl);
	// libcurl does not copy the list given to CURLOPT_RESOLVE, so it must live until the transfer
	// is over.
	curl_slist_free_all(resolve);
	return ok;
}

} // namespace taviplug

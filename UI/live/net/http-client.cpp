/* http_request, http_download and http_upload over libcurl easy transfers. */
#include "http-client.h"

#include "http-client-internal.h"
#include "live-endpoints.h"
#include "user-agent.h"

#include "util/base.h"
#include "util/bmem.h"
#include "util/platform.h"
#include "util/redact.h"
#include "util/tls-ca.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace
{

const char form_header[] = "Content-Type:application/x-www-form-urlencoded;charset=UTF8";
constexpr long request_timeout_s = 3;
constexpr long upload_timeout_s = 5;
constexpr long connect_timeout_s = 100;
constexpr long max_redirects = 10;

/* libcurl is set up when this library is loaded, before main and so before any service
 * whose worker threads make transfers.  Its TLS library registers its exit clean-up then,
 * so the clean-up runs after those services (made later, destroyed earlier) have joined
 * their workers and each worker's TLS state went with it.  Set up by the first transfer,
 * the clean-up ran first and the workers' state was never freed. */
const struct CurlSetUp {
	CurlSetUp() { curl_global_init(CURL_GLOBAL_DEFAULT); }
} curl_set_up;

/* One easy transfer and everything it points to, released together. */
struct Transfer {
	CURL *curl = nullptr;
	curl_slist *headers = nullptr;
	curl_slist *resolve = nullptr;
	curl_mime *mime = nullptr;
	char error[CURL_ERROR_SIZE] = "";
	std::string user_agent;
	std::string ca_bundle;

	Transfer() = default;
	Transfer(const Transfer &) = delete;
	Transfer &operator=(const Transfer &) = delete;
	~Transfer()
	{
		if (curl)
			curl_easy_cleanup(curl);
		curl_mime_free(mime);
		curl_slist_free_all(headers);
		curl_slist_free_all(resolve);
	}
};

std::atomic<curl_off_t> body_limit{http_default_body_limit};
/* os_gettime_ns's time by which every transfer ends; 0: none. */
std::atomic<uint64_t> deadline_ns{0};

/* The milliseconds left before the deadline: -1 without one, 0 once it has passed. */
long long deadline_ms_left()
{
	const uint64_t end = deadline_ns.load();
	if (!end)
		return -1;
	const uint64_t now = os_gettime_ns();
	return now >= end ? 0 : (long long)((end - now + 999999) / 1000000);
}

/* libcurl asks while a transfer runs (about once a second when nothing moves): a
 * non-zero answer ends it, so a deadline set after its start still reaches it. */
int end_past_deadline(void *, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
	return deadline_ms_left() == 0;
}

/* Returning less than was handed over ends the transfer with a write error: a body past
 * the limit is never held or stored whole. */
size_t text_sink(char *data, size_t size, size_t n, void *out)
{
	auto *text = static_cast<std::string *>(out);
	if ((curl_off_t)(text->size() + size * n) > body_limit.load())
		return 0;
	text->append(data, size * n);
	return size * n;
}

struct FileSink {
	FILE *file;
	curl_off_t written = 0;
};

size_t file_sink(char *data, size_t size, size_t n, void *out)
{
	auto *sink = static_cast<FileSink *>(out);
	if (sink->written + (curl_off_t)(size * n) > body_limit.load())
		return 0;
	sink->written += (curl_off_t)(size * n);
	return fwrite(data, 1, size * n, sink->file);
}

/* Logs one of the failure lines with the URL's secrets masked. */
void log_failure(const char *step, const std::string &url, const char *error)
{
	char *redacted = zub_redact_url(url.c_str());
	blog(LOG_DEBUG, "Http request of URL %s \"%s\" failed: %s", step, redacted, error);
	bfree(redacted);
}

/* A fresh transfer with the options every operation shares; false (logged at
 * init_fail_level) when libcurl cannot make one. */
bool open_transfer(Transfer &t, const std::string &url, long timeout_s, bool with_form_header,
		   const std::string &extra_resolve, int init_fail_level)
{
	const long long left = deadline_ms_left();
	if (left == 0) {
		log_failure("start", url, "the deadline for service calls has passed");
		return false;
	}
	t.curl = curl_easy_init();
	if (!t.curl) {
		blog(init_fail_level, "curl_easy_init fail\r\n");
		return false;
	}
	if (with_form_header) {
		t.headers = curl_slist_append(nullptr, form_header);
		curl_easy_setopt(t.curl, CURLOPT_HTTPHEADER, t.headers);
	}
	t.user_agent = BuildUserAgent();
	char *ca = zub_tls_get_ca_bundle();
	t.ca_bundle = ca;
	bfree(ca);
	for (const std::string &entry : GetLiveEndpoints().resolve)
		t.resolve = curl_slist_append(t.resolve, entry.c_str());
	if (!extra_resolve.empty())
		t.resolve = curl_slist_append(t.resolve, extra_resolve.c_str());

	CURL *c = t.curl;
	curl_easy_setopt(c, CURLOPT_URL, url.c_str());
	curl_easy_setopt(c, CURLOPT_USERAGENT, t.user_agent.c_str());
	curl_easy_setopt(c, CURLOPT_ERRORBUFFER, t.error);
	const long long own_ms = timeout_s * 1000;
	curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, (long)(left > 0 && left < own_ms ? left : own_ms));
	curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, connect_timeout_s);
	curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
	curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, end_past_deadline);
	curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
	/* The name lookup runs on a thread of libcurl's (the system resolver, which waits
	 * about 10 s on a silent name server).  The time-out and the deadline above end the
	 * transfer during the lookup too, but its clean-up would join that thread; this
	 * leaves the thread to end by itself, so the call keeps its bound. */
	curl_easy_setopt(c, CURLOPT_QUICK_EXIT, 1L);
	curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
	curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
	curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
	curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
	curl_easy_setopt(c, CURLOPT_MAXREDIRS, max_redirects);
	curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, body_limit.load());
	curl_easy_setopt(c, CURLOPT_SSL_ENABLE_ALPN, 0L);
	curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
	curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
	curl_easy_setopt(c, CURLOPT_CAINFO, t.ca_bundle.c_str());
	if (t.resolve)
		curl_easy_setopt(c, CURLOPT_RESOLVE, t.resolve);
	return true;
}

/* Runs the transfer and reads the status; false (logged) when either fails. */
bool perform(Transfer &t, const std::string &url, long &status)
{
	CURLcode rc = curl_easy_perform(t.curl);
	if (rc != CURLE_OK) {
		log_failure("curl_easy_perform", url,
			    t.error[0] ? t.error : curl_easy_strerror(rc));
		/* Read for callers that report which error status the server gave. */
		if (rc == CURLE_HTTP_RETURNED_ERROR)
			curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
		return false;
	}
	rc = curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
	if (rc != CURLE_OK) {
		log_failure("curl_easy_getinfo", url,
			    t.error[0] ? t.error : curl_easy_strerror(rc));
		return false;
	}
	return true;
}

} // namespace

bool http_request_resolved(std::string &response, const std::string &url, bool post,
			   const std::string &body, long &status, const std::string &resolve,
			   long *refused_status)
{
	response.clear();
	Transfer t;
	if (!open_transfer(t, url, request_timeout_s, true, resolve, LOG_ERROR))
		return false;
	curl_easy_setopt(t.curl, CURLOPT_WRITEFUNCTION, text_sink);
	curl_easy_setopt(t.curl, CURLOPT_WRITEDATA, &response);
	if (post) {
		curl_easy_setopt(t.curl, CURLOPT_POST, 1L);
		curl_easy_setopt(t.curl, CURLOPT_POSTFIELDS, body.data());
		curl_easy_setopt(t.curl, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)body.size());
	} else {
		curl_easy_setopt(t.curl, CURLOPT_HTTPGET, 1L);
	}
	long code = 0;
	const bool done = perform(t, url, code);
	if (done)
		status = code;
	if (!done) {
		response.clear();
		if (refused_status && code != 0)
			*refused_status = code;
	}
	return done;
}

void http_set_body_limit(int64_t bytes)
{
	body_limit = bytes > 0 ? (curl_off_t)bytes : (curl_off_t)http_default_body_limit;
}

void http_set_deadline(uint64_t monotonic_ns)
{
	deadline_ns = monotonic_ns;
}

bool http_request(std::string &response, std::string url, bool post, std::string body, long &status)
{
	return http_request_resolved(response, url, post, body, status, std::string());
}

bool http_request_refused_status(std::string &response, std::string url, bool post,
				 std::string body, long &status, long &refused_status)
{
	return http_request_resolved(response, url, post, body, status, std::string(),
				     &refused_status);
}

namespace
{

/* The connections and TLS sessions of one thread's downloads, kept for its next one: a
 * worker that fetches picture after picture from the image host then pays for one
 * handshake, not one each.  Only its own thread uses it, so it needs no locks; it closes
 * them when the thread ends. */
struct ThreadConnections {
	CURLSH *share = curl_share_init();
	ThreadConnections()
	{
		if (!share)
			return;
		curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
		curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
	}
	~ThreadConnections() { curl_share_cleanup(share); }
	ThreadConnections(const ThreadConnections &) = delete;
	ThreadConnections &operator=(const ThreadConnections &) = delete;
};

thread_local ThreadConnections download_connections;

} // namespace

bool http_download(std::string url, std::string file_path,
		   const std::function<bool(const std::string &)> &accept)
{
	std::string temp = file_path + ".part-XXXXXX";
	int fd = mkostemp(&temp[0], O_CLOEXEC);
	FILE *file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
	if (!file) {
		if (fd >= 0) {
			close(fd);
			unlink(temp.c_str());
		}
		char *redacted = zub_redact_url(file_path.c_str());
		blog(LOG_DEBUG, "http_download FilePath not valid, %s", redacted);
		bfree(redacted);
		return false;
	}
	fchmod(fd, 0644);

	bool ok = false;
	FileSink sink{file};
	{
		Transfer t;
		if (open_transfer(t, url, request_timeout_s, false, std::string(), LOG_DEBUG)) {
			curl_easy_setopt(t.curl, CURLOPT_WRITEFUNCTION, file_sink);
			curl_easy_setopt(t.curl, CURLOPT_WRITEDATA, &sink);
			curl_easy_setopt(t.curl, CURLOPT_HTTPGET, 1L);
			if (download_connections.share)
				curl_easy_setopt(t.curl, CURLOPT_SHARE, download_connections.share);
			long status = 0;
			ok = perform(t, url, status) && status >= 200 && status < 300;
		}
	}
	ok = fclose(file) == 0 && ok;
	if (ok && accept && !accept(temp)) {
		char *redacted = zub_redact_url(url.c_str());
		blog(LOG_DEBUG, "http_download of %s refused by its check", redacted);
		bfree(redacted);
		ok = false;
	}
	if (ok)
		ok = rename(temp.c_str(), file_path.c_str()) == 0;
	if (!ok)
		unlink(temp.c_str());
	return ok;
}

bool http_upload(std::string &response, std::string url, std::string part_name,
		 std::string content_type, std::string file_path, long &status)
{
	response.clear();
	Transfer t;
	if (!open_transfer(t, url, upload_timeout_s, false, std::string(), LOG_ERROR))
		return false;
	t.mime = curl_mime_init(t.curl);
	curl_mimepart *part = curl_mime_addpart(t.mime);
	CURLcode rc = part ? curl_mime_name(part, part_name.c_str()) : CURLE_OUT_OF_MEMORY;
	if (rc == CURLE_OK)
		rc = curl_mime_type(part, content_type.c_str());
	if (rc == CURLE_OK)
		rc = curl_mime_filedata(part, file_path.c_str());
	if (rc != CURLE_OK) {
		log_failure("curl_easy_perform", url, curl_easy_strerror(rc));
		return false;
	}
	curl_easy_setopt(t.curl, CURLOPT_MIMEPOST, t.mime);
	curl_easy_setopt(t.curl, CURLOPT_WRITEFUNCTION, text_sink);
	curl_easy_setopt(t.curl, CURLOPT_WRITEDATA, &response);
	long code = 0;
	if (!perform(t, url, code))
		return false;
	status = code;
	return true;
}

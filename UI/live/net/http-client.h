/* The three blocking operations every request to the live service goes through, over
 * libcurl: a GET or form POST into a text, a GET into a file, a multipart upload of one
 * file.  Each call makes and releases its own transfer; only downloads keep their
 * thread's connections open for the next one, and nothing is retried.
 *
 * Every transfer speaks https only (a URL or a redirect of another scheme, file:// and
 * http:// included, fails without being fetched), verifies the server's certificate and
 * host name against the bundle of zub_tls_get_ca_bundle(), sends BuildUserAgent(), follows
 * redirects, fails a reply body longer than the body limit (held in memory or written
 * to a file, it stops there and nothing of it is kept), treats a status of
 * 400 or above as a failure, and applies the resolve table of the endpoint settings.  A
 * transfer takes at most 3 s (uploads 5 s), its name lookup included, whatever the name
 * server does.  Failures are logged at debug level with the
 * URL's secrets masked.  Any thread, many at once. */
#pragma once

#include <cstdint>
#include <functional>
#include <string>

/* The longest reply body a transfer takes: far above any service reply or picture. */
constexpr int64_t http_default_body_limit = 32 << 20;

/* Sets the body limit of later transfers (bytes; 0 or less: the default).  Tests. */
void http_set_body_limit(int64_t bytes);

/* Ends every transfer of this layer by a point of the monotonic clock (os_gettime_ns),
 * for a program that is closing and must not wait on the service past its own bound: a
 * transfer opened later takes at most the time left and, once it has passed, fails
 * without sending anything; one under way is ended within about a second of it.  0
 * lifts the bound.  Any thread. */
void http_set_deadline(uint64_t monotonic_ns);

/* GET (post false) or POST of body as form fields (post true); both send
 * "Content-Type:application/x-www-form-urlencoded;charset=UTF8".  response is emptied,
 * then holds the whole reply body.  True when the transfer completed and the status
 * could be read; status is written only then (a 304 is true with 304).  A status of 400
 * or above is a failed transfer: false, and status stays as the caller set it. */
bool http_request(std::string &response, std::string url, bool post, std::string body,
		  long &status);

/* http_request for a caller that reports which error status the server gave: the same
 * result and status, and refused_status is written with the status of a reply of 400 or
 * above (it stays as it was for any other outcome). */
bool http_request_refused_status(std::string &response, std::string url, bool post,
				 std::string body, long &status, long &refused_status);

/* GET of url into file_path.  The reply goes to a temporary file beside the target that
 * replaces it only after a complete 2xx reply that accept (when given) takes, called with
 * the temporary file's path: on failure the target is as it was and no temporary remains,
 * and two downloads of one path never mix their bytes.  False without any request when
 * the folder cannot take the temporary file.  The downloads of one thread share their
 * connections, so a worker fetching many files from one host opens one connection. */
bool http_download(std::string url, std::string file_path,
		   const std::function<bool(const std::string &)> &accept = {});

/* POST of one multipart/form-data part named part_name, of type content_type, holding the
 * bytes of file_path; the reply is collected like http_request's. */
bool http_upload(std::string &response, std::string url, std::string part_name,
		 std::string content_type, std::string file_path, long &status);

/* HttpHostFallback: repeats a failed API request against the fallback hosts of the
 * endpoint settings, keeping the first request's path and query.
 *
 * A fallback entry that is an IPv4 address is reached by keeping the failed URL's host in
 * the new URL and resolving that host to the address, so the certificate is still checked
 * against the API host's name; an entry that is a name replaces the host.  The repeat is a
 * form POST: of the caller's post body, empty unless the first request was a POST with
 * one. */
#pragma once

#include <pthread.h>

#include <string>
#include <vector>

class HttpHostFallback
{
      public:
	/* The one process-wide list, made by the first call (also when first calls meet);
	 * never destroyed.  Any thread. */
	static HttpHostFallback *Instance();

	/* Seeds the list from the settings when it is empty, then walks it under its lock,
	 * one POST per host and no second try, until a host answers 200: its body goes into
	 * reply and the result is true.  False, with reply untouched, when no host answered
	 * 200 (a 304 counts as a failure here) or url has no path; nothing is sent then.
	 * response is a work buffer whose content on entry is not used.  Walks from several
	 * threads run one after another. */
	bool Request(std::string response, std::string url, std::string &reply,
		     std::string post_body = std::string());

	/* The path and query of url, from the first "/" after the host (the host starting
	 * after the scheme's "//"); false for an empty url or one whose host is not followed
	 * by "/". */
	static bool SplitUrl(std::string url, std::string &path);

      private:
	HttpHostFallback();

	pthread_mutex_t lock;
	std::vector<std::string> hosts;
};

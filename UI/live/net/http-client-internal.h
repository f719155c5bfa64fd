/* What the host fallback needs of the request operation beyond its public form. */
#pragma once

#include <string>

/* http_request with one more resolve entry ("host:port:address", applied after the
 * endpoint settings' table, so it wins for that host and port); empty adds none. */
bool http_request_resolved(std::string &response, const std::string &url, bool post,
			   const std::string &body, long &status, const std::string &resolve,
			   long *refused_status = nullptr);

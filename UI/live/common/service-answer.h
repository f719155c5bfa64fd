/* ServiceAnswer: how one request to the live service ended, in the terms the host is told
 * it: no connection at all, an HTTP status that is not a success, a reply that cannot be
 * read, a refusal with the service's result code (and its text), or acceptance. */
#pragma once

#include <string>

struct ServiceAnswer {
	enum Kind {
		NoConnection, /* no HTTP reply came (no network, no server, time-out) */
		HttpStatus,   /* the server answered with http_status, not a success */
		Unreadable,   /* a success whose body is not the expected JSON */
		Refused,      /* the service's "ec" is not 0; em is its text (may be empty) */
		Accepted,     /* "ec" 0 */
	};
	Kind kind = NoConnection;
	long http_status = 0;
	int ec = 0;
	std::string em;

	bool accepted() const { return kind == Accepted; }
};

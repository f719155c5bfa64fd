/* The two requests of the login dialog without the dialog: their URLs (every query value
 * percent-encoded) and how their replies are read.  Any thread. */
#pragma once

#include <string>

/* "https://" + api_host + "/zub/register/vcode?taviid=" + account. */
std::string VerificationCodeUrl(const std::string &api_host, const std::string &account);

/* "https://" + api_host + "/zub/register/login?taviid=" + account + "&vcode=" + code +
 * "&userid=" + account + "&mac_addr=" + mac. */
std::string LoginUrl(const std::string &api_host, const std::string &account,
		     const std::string &code, const std::string &mac);

/* What a request of the dialog came back with. */
struct DialogReply {
	enum Kind {
		NoReply,    /* the request failed; status is the HTTP status when one came */
		Unreadable, /* not JSON, or JSON without a readable "ec" */
		Refused,    /* "ec" not 0; em is the service's message */
		Accepted,   /* "ec" 0 */
	};
	Kind kind = NoReply;
	long status = 0;
	std::string em;
};

/* Reads one reply: ok and status as http_request gave them, and the body.  "ec" counts as
 * a number or as a text holding a decimal number; anything else, or no "ec", is
 * Unreadable.  A missing "em" reads as empty. */
DialogReply ReadDialogReply(bool ok, long status, const std::string &body);

/* The masked copy of a reply body for log lines. */
#include "body-redact.h"

#include "util/bmem.h"
#include "util/redact.h"

// The log helpers return masked copies and leave their arguments as they were. The two that call
// the util layer own the C string it hands back: they copy it, then release it with bfree.
std::string RedactBodyForLog(const std::string &body)
{
	static const char *const secret_members[] = {"sessionid",   "token",      "accessToken",
						     "pushUrl",     "dynamic_key", "dynamic_key_appid",
						     "rtmp_pub_link", nullptr};
	char *masked = zub_redact_json_values(body.c_str(), secret_members);
	// A null result becomes an empty string, since constructing std::string from null is
	// undefined.
	std::string out = masked ? masked : "";
	bfree(masked);
	return out;
}

std::string RedactUrlForLog(const std::string &url)
{
	char *masked = zub_redact_url(url.c_str());
	std::string out = masked ? masked : "";
	bfree(masked);
	return out;
}

std::string RedactSecretForLog(const std::string &secret)
{
	return secret.empty() ? std::string() : std::string("***");
}

/* The RTMP library's log writer for the outputs: it lets critical, error and warning
 * lines through at info level and masks every stream key an output registered, since the
 * library logs what servers send (status descriptions may quote the key). */
#include "rtmp-stream.h"

#include "util/base.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace
{

std::mutex secrets_mutex;
std::vector<std::string> secrets;

void mask(std::string &text, const std::string &secret)
{
	if (secret.empty())
		return;
	for (size_t pos = text.find(secret); pos != std::string::npos;
	     pos = text.find(secret, pos + 3))
		text.replace(pos, secret.size(), "***");
}

} // namespace

void rtmp_log_add_secret(const char *secret)
{
	if (!secret || !*secret)
		return;
	std::lock_guard<std::mutex> lock(secrets_mutex);
	secrets.emplace_back(secret);
	/* The library publishes the key without its query part as well. */
	const char *query = strchr(secret, '?');
	if (query && query != secret)
		secrets.emplace_back(secret, (size_t)(query - secret));
}

void rtmp_log_remove_secret(const char *secret)
{
	if (!secret || !*secret)
		return;
	std::lock_guard<std::mutex> lock(secrets_mutex);
	const char *query = strchr(secret, '?');
	for (const std::string &s :
	     {std::string(secret), query && query != secret
				       ? std::string(secret, (size_t)(query - secret))
				       : std::string()}) {
		if (s.empty())
			continue;
		for (auto it = secrets.begin(); it != secrets.end(); ++it) {
			if (*it == s) {
				secrets.erase(it);
				break;
			}
		}
	}
}

void rtmp_stream_log_rtmp(int level, const char *format, va_list args)
{
	if (level > 2)
		return;
	char buffer[4096];
	vsnprintf(buffer, sizeof(buffer), format, args);
	std::string text = buffer;
	{
		std::lock_guard<std::mutex> lock(secrets_mutex);
		for (const std::string &s : secrets)
			mask(text, s);
	}
	blog(LOG_INFO, "%s", text.c_str());
}

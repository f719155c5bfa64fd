/* Small text and URL helpers shared by the live-service client and the application
 * shell. */
#include "text-helpers.h"

#include <cstring>

#include <mutex>
#include <sys/time.h>
#include <time.h>

// Rewrites and converts text, builds image-host URLs and reads the clock. Both replace functions
// share one template, and UrlEncode feeds its text to UrlEncodeBytes. The only shared state is the
// image host's base URL, which its setter and getter reach under one mutex; GetAvatarUrl goes
// through the getter, so it picks up a changed base on its next call.
template <typename String>
static String &replace_all(String &str, const String &from, const String &to)
{
	if (from.empty())
		return str;
	size_t pos = 0;
	while ((pos = str.find(from, pos)) != String::npos) {
		str.replace(pos, from.size(), to);
		// Stepping over the inserted text keeps the loop finite: replacing "a" by "aa" in "a"
		// moves pos to 2 and ends there.
		pos += to.size();
	}
	return str;
}

std::string &StringReplaceAll(std::string &str, const std::string &from, const std::string &to)
{
	return replace_all(str, from, to);
}

std::wstring &WStringReplaceAll(std::wstring &str, const std::wstring &from, const std::wstring &to)
{
	return replace_all(str, from, to);
}

std::wstring AnsiToWString(const char *bytes, size_t count)
{
	std::wstring out;
	const auto *p = reinterpret_cast<const unsigned char *>(bytes);
	size_t i = 0;
	while (p && i < count) {
		unsigned char lead = p[i];
		uint32_t cp;
		size_t extra;
		if (lead < 0x80) {
			cp = lead;
			extra = 0;
		} else if (lead >= 0xC2 && lead < 0xE0) {
			cp = lead & 0x1F;
			extra = 1;
		} else if (lead >= 0xE0 && lead < 0xF0) {
			cp = lead & 0x0F;
			extra = 2;
		} else if (lead >= 0xF0 && lead < 0xF5) {
			cp = lead & 0x07;
			extra = 3;
		} else {
			return std::wstring();
		}
		// Since i < count, the subtraction cannot wrap as i + extra could. With lead byte E2 and
		// two bytes left, 2 <= 2 refuses the cut-off sequence before anything past the end is
		// read.
		if (count - i <= extra)
			return std::wstring();
		for (size_t k = 1; k <= extra; k++) {
			if ((p[i + k] & 0xC0) != 0x80)
				return std::wstring();
			// Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
			cp = cp << 6 | (p[i + k] & 0x3F);
		}
		/* Overlong forms, surrogates and values past U+10FFFF are not UTF-8. */
		static const uint32_t min_of[] = {0, 0x80, 0x800, 0x10000};
		// E0 80 AF would decode to 0x2F, but three bytes must give at least 0x800, so the whole
		// input is refused.
		if (cp < min_of[extra] || (cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF)
			return std::wstring();
		out.push_back(static_cast<wchar_t>(cp));
		i += extra + 1;
	}
	return out;
}

std::string UrlEncodeBytes(const char *bytes, size_t count)
{
	static const char hex[] = "0123456789ABCDEF";
	std::string out;
	out.reserve(count);
	for (size_t i = 0; i < count; i++) {
		const unsigned char c = static_cast<unsigned char>(bytes[i]);
		if (c == ' ') {
			out += '+';
		} else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
			   (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_') {
			out += static_cast<char>(c);
		} else {
			out += '%';
			out += hex[c >> 4];
			out += hex[c & 0x0F];
		}
	}
	return out;
}

std::string UrlEncode(const std::string &text)
{
	// strlen, not size(), ends the input at its first zero byte.
	return UrlEncodeBytes(text.c_str(), strlen(text.c_str()));
}

static std::mutex image_host_mutex;
static std::string image_host_base = "https://img.tavi.test";

void SetImageHostBaseUrl(const std::string &base)
{
	std::lock_guard<std::mutex> lock(image_host_mutex);
	image_host_base = base;
}

std::string ImageHostBaseUrl()
{
	// The copy is made under the lock, so a caller's string is unaffected by a later
	// SetImageHostBaseUrl.
	std::lock_guard<std::mutex> lock(image_host_mutex);
	return image_host_base;
}

std::string GetAvatarUrl(const std::string &id)
{
	std::string first = id.substr(0, 2);
	// substr throws when it starts past the end, which an id of one character or none would cause.
	// "abcdef" gives "/album/ab/cd/abcdef_S.jpg".
	std::string second = id.size() > 2 ? id.substr(2, 2) : std::string();
	return ImageHostBaseUrl() + "/album/" + first + "/" + second + "/" + id + "_S.jpg";
}

std::string GetUrlFileName(const std::string &url)
{
	size_t slash = url.rfind('/');
	return slash == std::string::npos ? std::string() : url.substr(slash);
}

int64_t GetLocalTimeMs()
{
	struct timeval now;
	gettimeofday(&now, nullptr);
	struct tm local;
	time_t seconds = now.tv_sec;
	localtime_r(&seconds, &local);
	// With -1, mktime works out itself whether daylight saving applies.
	local.tm_isdst = -1;
	return static_cast<int64_t>(mktime(&local)) * 1000 + now.tv_usec / 1000;
}

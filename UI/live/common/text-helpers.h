/* Small text and URL helpers shared by the live-service client and the application
 * shell: replacing text, UTF-8 to wide text, query-value encoding, head-image URLs, URL
 * tails and the wall clock in milliseconds.  Stateless apart from the image host's base
 * URL; every function may be called from any thread. */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/* Replaces every occurrence of `from` in str by `to`, searching on right after each
 * inserted replacement (so a replacement holding `from` is not searched again).  An
 * empty `from` changes nothing.  Returns str. */
std::string &StringReplaceAll(std::string &str, const std::string &from, const std::string &to);
/* The same for wide strings (used to turn "/" into "\" in paths). */
std::wstring &WStringReplaceAll(std::wstring &str, const std::wstring &from,
				const std::wstring &to);

/* The wide text of `count` bytes of UTF-8 (no terminator needed); empty when count is 0
 * or the bytes are not valid UTF-8. */
std::wstring AnsiToWString(const char *bytes, size_t count);

/* Encodes a query value: a space becomes "+", A-Z a-z 0-9 "-" "." "_" stay, every other
 * byte becomes "%" and two upper-case hexadecimal digits.  Input ends at its first zero
 * byte. */
std::string UrlEncode(const std::string &text);
/* The same encoding of exactly count bytes, zero bytes included ("%00"). */
std::string UrlEncodeBytes(const char *bytes, size_t count);

/* The image host's base URL (no trailing "/") that head-image URLs start with; the
 * live-service settings set it at start-up.  Any thread. */
void SetImageHostBaseUrl(const std::string &base);
std::string ImageHostBaseUrl();

/* Head-image URL of an account id: base + "/album/" + id[0..2) + "/" + id[2..4) + "/" +
 * id + "_S.jpg".  Shorter ids give shorter (possibly empty) segments. */
std::string GetAvatarUrl(const std::string &id);

/* The tail of a URL or path from its last "/" (included); empty without a "/". */
std::string GetUrlFileName(const std::string &url);

/* Milliseconds since 1970-01-01 00:00 UTC, read through the local wall clock. */
int64_t GetLocalTimeMs();

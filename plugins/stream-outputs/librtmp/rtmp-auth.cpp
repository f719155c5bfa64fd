/* Publisher authentication ("authmod=adobe" and "authmod=llnw"), the secure-token
 * answer, and the redaction that keeps their secrets out of the log. */
#include "rtmp-internal.h"

#include <util/bmem.h>
#include <util/redact.h>

#include <mbedtls/base64.h>
#include <mbedtls/md5.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{

const char *const tag = "PublisherAuth";
constexpr uint32_t tea_delta = 0x9E3779B9;

std::string s(const TextRef &t)
{
	return t.ptr ? std::string(t.ptr, (size_t)(t.len > 0 ? t.len : 0)) : std::string();
}

std::string md5_raw(const std::string &text)
{
	unsigned char out[16];
	mbedtls_md5_ret((const unsigned char *)text.data(), text.size(), out);
	return std::string((const char *)out, sizeof(out));
}

std::string hex(const std::string &raw)
{
	static const char digits[] = "0123456789abcdef";
	std::string out;
	for (unsigned char c : raw) {
		out += digits[c >> 4];
		out += digits[c & 0x0f];
	}
	return out;
}

std::string b64(const std::string &raw)
{
	unsigned char out[64];
	size_t olen = 0;
	if (mbedtls_base64_encode(out, sizeof(out), &olen, (const unsigned char *)raw.data(),
				  raw.size()) != 0) {
		RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, error", "b64enc");
		return "";
	}
	return std::string((const char *)out, olen);
}

/* "&"-separated name=value pairs of the description from its "?reason=" on. */
std::map<std::string, std::string> parse_params(const std::string &text)
{
	std::map<std::string, std::string> params;
	size_t pos = 0;
	while (pos < text.size()) {
		size_t amp = text.find('&', pos);
		if (amp == std::string::npos)
			amp = text.size();
		std::string param = text.substr(pos, amp - pos);
		size_t eq = param.find('=');
		std::string name = param.substr(0, eq);
		std::string value = eq == std::string::npos ? "" : param.substr(eq + 1);
		RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, par:\"%s\" = val:\"%s\"", tag, name.c_str(),
				value.c_str());
		params[name] = value;
		pos = amp + 1;
	}
	return params;
}

int fail_auth(RTMPContext *r, const char *format, const char *arg = nullptr)
{
	RTMP_LogMessage(RTMP_LOG_ERROR, format, tag, arg);
	r->m_link.pubFlags |= RTMP_PUB_CLEAN;
	return 0;
}

/* The first token, or 0 when the link cannot authenticate. */
int first_token(RTMPContext *r, const char *mod, std::string *token)
{
	const RTMPLink &l = r->m_link;
	if (s(l.app).find(mod) != std::string::npos)
		return fail_auth(r, "%s, wrong pubUser & pubPasswd for publisher auth");
	if (!l.pubUser.len || !l.pubPasswd.len)
		return fail_auth(r, "%s, need to set pubUser & pubPasswd for publisher auth");
	*token = std::string("?") + mod + "&user=" + s(l.pubUser);
	RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, pubToken1: %s", tag, token->c_str());
	r->m_link.pubFlags |= RTMP_PUB_NAME;
	return 1;
}

/* The token is a run of query parameters: masked as the query it becomes. */
void log_token2(const std::string &token)
{
	std::string query = "?" + token;
	char *masked = zub_redact_url(query.c_str());
	RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, pubToken2: %s", tag, masked + 1);
	bfree(masked);
}

std::string adobe_response(RTMPContext *r, const std::string &desc)
{
	auto params = parse_params(desc.substr(desc.find("?reason=needauth") + 1));
	const std::string &user = params["user"];
	const std::string &salt = params["salt"];
	bool has_opaque = params.count("opaque") != 0;
	bool has_challenge = params.count("challenge") != 0;
	std::string passwd = s(r->m_link.pubPasswd);

	/* The password and what is derived from it alone never reach the log. */
	std::string hash1 = b64(md5_raw(user + salt + passwd));
	RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, md5(%s%s%s) =>", tag, user.c_str(), salt.c_str(),
			"***");
	RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, b64(md5_1) = %s", tag, "***");

	int32_t rnd = rand();
	std::string challenge2 = b64(std::string((const char *)&rnd, 4));
	RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, b64(%d) = %s", tag, rnd, challenge2.c_str());

	std::string mid = has_opaque ? params["opaque"] : has_challenge ? params["challenge"] : "";
	std::string response = b64(md5_raw(hash1 + mid + challenge2));
	RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, md5(%s%s%s) =>", tag, "***", mid.c_str(),
			challenge2.c_str());
	RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, b64(md5_2) = %s", tag, response.c_str());

	return "&challenge=" + challenge2 + "&response=" + response +
	       "&opaque=" + (has_opaque ? params["opaque"] : "");
}

std::string llnw_response(RTMPContext *r, const std::string &desc)
{
	auto params = parse_params(desc.substr(desc.find("?reason=needauth") + 1));
	const std::string &user = params["user"];
	const std::string &nonce = params["nonce"];
	std::string passwd = s(r->m_link.pubPasswd);
	const char *realm = "live";
	const char *method = "publish";
	const char *qop = "auth";

	char nc[9], cnonce[9];
	snprintf(nc, sizeof(nc), "%08x", 1);
	snprintf(cnonce, sizeof(cnonce), "%08x", (unsigned)rand());

	std::string hash1 = hex(md5_raw(user + ":" + realm + ":" + passwd));
	RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, md5(%s:%s:%s) =>", tag, user.c_str(), realm, "***");

	std::string app = s(r->m_link.app);
	std::string app_part = app.substr(0, app.find('?'));
	bool add_instance = app_part.find('/') == std::string::npos;
	std::string hash2 = hex(
	    md5_raw(std::string(method) + ":/" + app_part + (add_instance ? "/_definst_" : "")));
	RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, md5(%s:/%.*s) =>", tag, method, (int)app_part.size(),
			app_part.c_str());
	RTMP_LogHexBytes(RTMP_LOG_DEBUG, (const uint8_t *)hash2.data(), hash2.size());

	std::string hash3 =
	    hex(md5_raw(hash1 + ":" + nonce + ":" + nc + ":" + cnonce + ":" + qop + ":" + hash2));
	RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, md5(%s:%s:%s:%s:%s:%s) =>", tag, "***", nonce.c_str(),
			nc, cnonce, qop, hash2.c_str());

	return "&nonce=" + nonce + "&cnonce=" + cnonce + "&nc=" + nc + "&response=" + hash3;
}

TextRef append(const TextRef &base, const std::string &token, bool free_old)
{
	std::string joined = s(base) + token;
	char *p = (char *)bmalloc(joined.size() + 1);
	memcpy(p, joined.data(), joined.size());
	p[joined.size()] = '\0';
	if (free_old)
		bfree(base.ptr);
	/* The length covers the text only: the owner treats it as counted. */
	return TextRef{p, (int32_t)joined.size()};
}

uint32_t hex_nibble(char c)
{
	return (uint32_t)((c & 0x0f) + ((c & 0x40) ? 9 : 0)) & 0x0f;
}

} // namespace

char *rtmp_redact(const TextRef *url)
{
	std::string text = s(*url);
	return zub_redact_url(text.c_str());
}

int RTMP_PublisherAuth(RTMPContext *r, const TextRef *description)
{
	std::string desc = s(*description);
	RTMPLink &l = r->m_link;
	std::string token;

	bool adobe = desc.find("authmod=adobe") != std::string::npos;
	bool llnw = !adobe && desc.find("authmod=llnw") != std::string::npos;
	if (!adobe && !llnw)
		return 0;

	if (desc.find("code=403 need auth") != std::string::npos) {
		if (!first_token(r, adobe ? "authmod=adobe" : "authmod=llnw", &token))
			return 0;
	} else if (desc.find("?reason=needauth") != std::string::npos) {
		token = adobe ? adobe_response(r, desc) : llnw_response(r, desc);
		log_token2(token);
		l.pubFlags |= RTMP_PUB_RESP | RTMP_PUB_CLATE;
	} else if (adobe && desc.find("?reason=authfailed") != std::string::npos) {
		return fail_auth(r, "%s, Authentication failed: wrong password");
	} else if (llnw && desc.find("?reason=authfail") != std::string::npos) {
		return fail_auth(r, "%s, Authentication failed");
	} else if (desc.find("?reason=nosuchuser") != std::string::npos) {
		return fail_auth(r, "%s, Authentication failed: no such user");
	} else {
		return fail_auth(r, "%s, Authentication failed: unknown auth mode: %s",
				 desc.c_str());
	}

	bool owned = (l.pubFlags & RTMP_PUB_ALLOC) != 0;
	l.app = append(l.app, token, owned);
	l.tcUrl = append(l.tcUrl, token, owned);
	l.pubFlags |= RTMP_PUB_ALLOC;

	char *app = rtmp_redact(&l.app);
	char *tc = rtmp_redact(&l.tcUrl);
	RTMP_LogMessage(
	    RTMP_LOG_DEBUG, "%s, new app: %s tcUrl: %s playpath: %s", tag, app, tc,
	    l.streamList[l.nextStream < RTMP_MAX_STREAMS ? l.nextStream : 0].playpath.len ? "***"
											  : "");
	bfree(app);
	bfree(tc);
	return 1;
}

void DecryptSecureToken(const TextRef *key, TextRef *text)
{
	uint32_t k[4] = {0, 0, 0, 0};
	for (int i = 0; i < 16 && i < key->len; i++)
		k[i / 4] |= (uint32_t)(uint8_t)key->ptr[i] << (8 * (i % 4));

	int32_t len = text->len > 0 ? text->len : 0;
	if (len == 0)
		return;
	uint32_t n = (uint32_t)(len + 7) / 8;
	std::vector<uint32_t> v(n, 0);
	/* Digits past the end of the text count as 0: nothing outside it is read. */
	auto digit = [&](uint32_t i) { return i < (uint32_t)len ? hex_nibble(text->ptr[i]) : 0u; };
	for (uint32_t w = 0; w < n; w++) {
		uint32_t word = 0;
		for (uint32_t b = 0; b < 4; b++) {
			uint32_t at = w * 8 + b * 2;
			uint32_t byte = (digit(at) << 4) | digit(at + 1);
			word |= byte << (8 * b);
		}
		v[w] = word;
	}

	uint32_t rounds = 6 + 52 / n;
	uint32_t sum = rounds * tea_delta;
	uint32_t y = v[0], z;
	do {
		uint32_t e = (sum >> 2) & 3;
		uint32_t p;
		for (p = n - 1; p > 0; p--) {
			z = v[p - 1];
			y = v[p] -= (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^
				    ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
		}
		z = v[n - 1];
		y = v[0] -= (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^
			    ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
		sum -= tea_delta;
	} while (--rounds);

	int32_t out_len = len / 2;
	for (int32_t i = 0; i < out_len; i++)
		text->ptr[i] = (char)((v[(uint32_t)i / 4] >> (8 * (i % 4))) & 0xff);
	text->len = out_len;
}

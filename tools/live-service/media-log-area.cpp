/* The media-log area: form decoding, sign check, its journal and the unscripted answers. */
#include "media-log-area.h"

#include "push-record-sign.h"

#include <jansson.h>
#include <openssl/evp.h>

#include <unistd.h>

#include <cstdlib>

namespace live_service
{

namespace
{

/* The client's default key: the stand-in keeps its own copy. */
constexpr const char *default_key = "7c3e91a4d05b48f2a6e8b1c9d2f47a60";


Reply json_reply(const char *body)
{
	Reply r;
	r.headers.emplace_back("Content-Type", "application/json");
	r.body = body;
	return r;
}

} // namespace

std::string md5_hex(const std::string &text)
{
	unsigned char digest[EVP_MAX_MD_SIZE];
	unsigned int size = 0;
	EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
	static const char hex[] = "0123456789abcdef";
	std::string out;
	for (unsigned int i = 0; i < size; i++) {
		out += hex[digest[i] >> 4];
		out += hex[digest[i] & 15];
	}
	return out;
}

static int hex_digit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

std::string percent_decode(const std::string &text)
{
	std::string out;
	for (size_t i = 0; i < text.size(); i++) {
		if (text[i] == '+') {
			out += ' ';
		} else if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
			   hex_digit(text[i + 2]) >= 0) {
			out += (char)(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
			i += 2;
		} else {
			out += text[i];
		}
	}
	return out;
}

std::string form_value(const std::string &form, const std::string &name)
{
	std::string value;
	size_t start = 0;
	while (start <= form.size()) {
		size_t end = form.find('&', start);
		if (end == std::string::npos)
			end = form.size();
		const std::string field = form.substr(start, end - start);
		const size_t eq = field.find('=');
		if (percent_decode(field.substr(0, eq)) == name)
			value = eq == std::string::npos ? "" : percent_decode(field.substr(eq + 1));
		start = end + 1;
	}
	return value;
}

MediaLogArea::~MediaLogArea()
{
	if (file_)
		fclose(file_);
}

bool MediaLogArea::open(const std::string &journal_path)
{
	const char *key = getenv("TAVI_MEDIA_LOG_SECRET");
	key_ = key && *key ? key : default_key;
	std::lock_guard<std::mutex> lock(mutex_);
	file_ = fopen(journal_path.c_str(), "w");
	return file_ != nullptr;
}

void MediaLogArea::clear()
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (file_ && ftruncate(fileno(file_), 0) == 0)
		rewind(file_);
}

void MediaLogArea::record(const std::string &method, const std::string &path,
			  const std::string &body)
{
	if (method != "POST" || path != media_log_path)
		return;
	auto v = [&body](const char *name) { return form_value(body, name); };
	bool sign_ok = false;
	for (const std::string &signed_body : push_record_sign_texts(v("type"), v("body"))) {
		const std::string signed_text =
		    v("appid") + signed_body + v("businessType") + v("msgID") + v("net") +
		    v("provider") + v("publisherType") + v("random") + v("retryTime") +
		    v("roomid") + key_ + v("serviceType") + v("sessiontime") + v("time") +
		    v("type") + v("userid");
		sign_ok = sign_ok || (!v("sign").empty() && md5_hex(signed_text) == v("sign"));
	}

	json_t *line = json_object();
	json_object_set_new(line, "type", json_string(v("type").c_str()));
	json_object_set_new(line, "msgID", json_string(v("msgID").c_str()));
	const std::string record = v("body");
	json_t *text = json_stringn(record.data(), record.size());
	json_object_set_new(line, "body", text ? text : json_string(""));
	json_object_set_new(line, "sign_ok", json_boolean(sign_ok));
	char *dumped = json_dumps(line, JSON_COMPACT);
	json_decref(line);
	std::lock_guard<std::mutex> lock(mutex_);
	if (file_ && dumped) {
		fprintf(file_, "%s\n", dumped);
		fflush(file_);
	}
	free(dumped);
}

bool MediaLogArea::answer(const std::string &method, const std::string &path,
			  const std::string &query, AccountStore &accounts, Reply &out)
{
	if (method == "POST" && path == media_log_path) {
		out = json_reply("{\"ec\":0}");
		return true;
	}
	if (method != "GET" || path != heartbeat_path)
		return false;
	if (!accounts.has_session(form_value(query, "taviid"), form_value(query, "sessionid")))
		out = json_reply("{\"ec\":401,\"em\":\"session not signed in\"}");
	else
		out = json_reply("{\"ec\":0,\"em\":\"\",\"data\":{}}");
	return true;
}

} // namespace live_service

/* What the live web calls of CUserVoiceCall share: the API address of a path, a parsed
 * reply with its members, the "http-failed" report of a refused call, and the global
 * configuration whose "General" section holds the start-live choices.  Any thread, except
 * that the configuration source is installed at start-up. */
#pragma once

#include <cjson/cJSON.h>

#include <initializer_list>
#include <string>

struct config_data;
typedef struct config_data config_t;

/* "https://<API host>" + path. */
std::string LiveApiUrl(const std::string &path);

/* A cJSON document owned for one reply; false when the text is not JSON. */
class JsonDoc
{
      public:
	explicit JsonDoc(const std::string &text) : root_(cJSON_Parse(text.c_str())) {}
	~JsonDoc() { cJSON_Delete(root_); }
	JsonDoc(const JsonDoc &) = delete;
	JsonDoc &operator=(const JsonDoc &) = delete;
	explicit operator bool() const { return root_ != nullptr; }
	const cJSON *root() const { return root_; }
	/* A member of the top object, or null. */
	const cJSON *item(const char *name) const
	{
		return cJSON_GetObjectItemCaseSensitive(root_, name);
	}

      private:
	cJSON *root_;
};

/* What a reply's envelope failures log at error level: an empty reply, a reply that is not
 * JSON, a reply without "ec". */
struct ReplyEnvelopeTexts {
	const char *empty;
	const char *not_json;
	const char *no_ec;
};
/* The "ec" member of the reply parsed into json, or null after logging the failure's text. */
const cJSON *ReplyEcItem(const std::string &reply, const JsonDoc &json,
			 const ReplyEnvelopeTexts &texts);

/* A number's integer value (a numeric text is read too); 0 for anything else. */
int JsonInt(const cJSON *item);
/* A string's text; empty for anything else. */
std::string JsonText(const cJSON *item);
/* A string's characters, or null when the item is missing or not a string. */
const char *JsonCText(const cJSON *item);

/* Pushes the media-log event "http-failed" with "<path>-<em>:<ec>" and logs the failure
 * with the URL masked. */
void ReportHttpFailed(const std::string &path, const std::string &em, int ec,
		      const std::string &url);
/* The same with "<path>-<em>:<URL masked>" as the event's text. */
void ReportHttpFailedWithUrl(const std::string &path, const std::string &em,
			     const std::string &url);

/* GETs url; on a status outside `accepted` repeats it on the fallback hosts.  False when
 * no reply was had.  status (when given) receives the first request's HTTP status, 0
 * when it had none. */
bool GetWithFallback(const std::string &url, std::initializer_list<long> accepted,
		     std::string &reply, long *status = nullptr);

/* True for a text of 32 lower-case hexadecimal characters (the form of keys and ids). */
bool IsLowerHex32(const char *text);

/* The key of the signed "/ext/report/" calls: TAVI_LINK_REPORT_KEY when it holds 32
 * lower-case hexadecimal characters, else the built-in default.  Read once. */
const std::string &LinkReportSignKey();
constexpr const char *kDefaultLinkReportKey = "5f2b7c9e1a4d8036b3e7c1f94a2d6e80";

/* The global configuration (null until a source is installed, or when the source has
 * none).  The main program installs ZUBApp's; tests their own. */
void SetLiveGlobalConfigSource(config_t *(*source)());
config_t *LiveGlobalConfig();
/* A "General" text, empty when the key or the configuration is missing. */
std::string GeneralConfigString(const char *key);

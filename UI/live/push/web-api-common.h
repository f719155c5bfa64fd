/* What the live web calls of CUserVoiceCall share: the API address of a path, a parsed
 * reply with its members, the "http-failed" report of a refused call, and the global
 * configuration whose "General" section holds the start-live choices.  Any thread, except
 * that the configuration source is installed at start-up. */
#pragma once

#include <cjson/cJSON.h>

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

/* The global configuration (null until a source is installed, or when the source has
 * none).  The main program installs ZUBApp's; tests their own. */
void SetLiveGlobalConfigSource(config_t *(*source)());
config_t *LiveGlobalConfig();
/* A "General" text, empty when the key or the configuration is missing. */
std::string GeneralConfigString(const char *key);

/* The model tests' fixture: a configuration root of the test's own, the core running on
 * Mesa (surfaceless) at 60 fps with the picture-sources module, a colour source shown on
 * the main view carrying the recording beauty filter, the model finding that filter, and
 * helpers that wait for the queued writes and the next tick and read what the filter
 * applied. */
#pragma once

#include "recording-beauty-filter.h"

#include "beauty-setting.h"
#include "chat-room-manager.h"

#include <gtest/gtest.h>
#include <jansson.h>
#include <zub-module.h>
#include <zub.h>

#include <memory>
#include <string>
#include <vector>

class BeautyTest : public testing::Test
{
      protected:
	void SetUp() override;
	void TearDown() override;

	static BeautySetting &Model() { return Singleton<BeautySetting>::get_instance(); }
	/* Waits until every queued write has run and the filter's next tick has passed. */
	void Flush();
	/* Detaches the filter from the model (the main window without a camera) or gives it
	 * back. */
	void SetFilterPresent(bool present);
	/* Signs in as account (empty: signed out). */
	static void SignIn(const std::string &account);
	/* The resource root R of the running test program. */
	static std::string Root();

	/* The payloads of flag in every recorded pass, in order. */
	std::vector<std::string> Applied(const std::string &flag) const;
	/* The flags of every recorded pass since the last clear, in order. */
	std::vector<std::string> AppliedFlags() const;
	/* Reads the command object's JSON (user values) after the queued writes. */
	std::string CommandJson();
	/* A file's JSON (null when it does not parse); the caller decrefs. */
	static json_t *ReadJson(const std::string &path);
	/* Writes text to path, making its folders. */
	static void WriteFile(const std::string &path, const std::string &text);

	std::string configRoot;
	zub_module_t *module = nullptr;
	zub_source_t *colour = nullptr;
	zub_source_t *filter = nullptr;
};

/* Drops a JSON reference held by a JsonRef. */
struct JsonRelease {
	void operator()(json_t *json) const { json_decref(json); }
};
using JsonRef = std::unique_ptr<json_t, JsonRelease>;

/* The JSON text parsed (null when not); the caller decrefs. */
json_t *ParseJson(const std::string &text);
/* The value at key (then at inner) of a JSON object text; null when absent. */
JsonRef JsonMember(const std::string &text, const char *key, const char *inner = nullptr);
/* The number, text or boolean at key of a JSON object text. */
double JsonNumber(const std::string &text, const char *key, const char *inner = nullptr);
std::string JsonText(const std::string &text, const char *key, const char *inner = nullptr);

/* The games tests' fixture: one live-service stand-in for the whole program, a signed-in
 * host account (room and session), helpers to script answers, read the journal's decoded
 * queries and capture log lines. */
#pragma once

#include "../log-capture.h"
#include "live-service-runner.h"

#include <zub-data.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

constexpr const char *kHost = "10086";
constexpr const char *kRoom = "88001";
constexpr const char *kSession = "sess-7f3a";

using Query = std::vector<std::pair<std::string, std::string>>;

/* The percent-decoded query of a target ("+" is a blank), in order. */
Query DecodeQuery(const std::string &target);

/* A zub_data_t released at the end of the scope. */
struct Data {
	zub_data_t *d;
	explicit Data(zub_data_t *data = zub_data_create()) : d(data) {}
	~Data() { zub_data_release(d); }
	Data(const Data &) = delete;
	Data &operator=(const Data &) = delete;
	std::string json() const { return zub_data_get_json(d); }
};

class GamesTest : public ::testing::Test
{
      protected:
	static void SetUpTestSuite();
	void SetUp() override;

	static LiveServiceRunner &ls();
	/* Resets the stand-in and adds the host's account again. */
	static void ResetService();
	/* Scripts a GET answer of path. */
	static void Reply(const std::string &path, const std::string &body, int status = 200,
			  bool drop = false);
	/* The requests of the journal so far. */
	static std::vector<StandInRequest> Requests();
	/* A control call of the games room; its HTTP status. */
	static int Control(const std::string &method, const std::string &target,
			   const std::string &body);

	LogCapture log;
};

/* What the battle API tests share: a live-service stand-in per test process with the
 * client's endpoints pointed at it, a configuration root of the test's own, the signed-in
 * session, a receiver thread that takes PKApi's signals as queued calls, form-body
 * decoding and small JSON helpers. */
#pragma once

#include "chat-room-manager.h"
#include "live-endpoints.h"
#include "live-service-runner.h"
#include "log-capture.h"
#include "pk-api.h"
#include "pk-json-read.h"

#include "util/tls-ca.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/* The session every request reads. */
constexpr const char *kOwnId = "7001";
constexpr const char *kOwnRoom = "8002";
constexpr const char *kSession = "s3ss/ion&id";

/* "a=1&b=x%20y" as name -> decoded value, in order of appearance. */
inline std::vector<std::pair<std::string, std::string>> DecodeForm(const std::string &body)
{
	auto decode = [](const std::string &text) {
		std::string out;
		for (size_t i = 0; i < text.size(); i++) {
			if (text[i] == '+')
				out += ' ';
			else if (text[i] == '%' && i + 2 < text.size()) {
				out += static_cast<char>(
				    std::stoi(text.substr(i + 1, 2), nullptr, 16));
				i += 2;
			} else
				out += text[i];
		}
		return out;
	};
	std::vector<std::pair<std::string, std::string>> fields;
	size_t start = 0;
	while (start <= body.size()) {
		size_t end = body.find('&', start);
		if (end == std::string::npos)
			end = body.size();
		std::string pair = body.substr(start, end - start);
		size_t eq = pair.find('=');
		if (eq != std::string::npos)
			fields.emplace_back(pair.substr(0, eq), decode(pair.substr(eq + 1)));
		start = end + 1;
	}
	return fields;
}

/* One signal as the receiver thread saw it. */
struct PkEvent {
	std::string signal;
	std::string url;
	int requestId = 0;
	std::string taviid;
	int retCode = 0;
	std::string errorDesc;
	bool on_receiver_thread = false;
	PK::API::PK_Config::Data config;
	PK_Wait_BtnList waitList;
	PK_SearchList searchList;
	PK_RoundPkInfo roundInfo;
	PK_CardV2 card;
	std::string key;
	PK::IM_MSG::StarPkLinkSuccess::MainStruct linkSuccess;
	PK::IM_MSG::RoundPkInfo::MainStruct round;
	PK::IM_MSG::StarPkLink_Stop::MainStruct stop;
	PK::IM_MSG::RoundPkTipsInfo::MainStruct tips;
	PK::IM_MSG::FaceEffect::MainStruct face;
	PK::IM_MSG::StarPkArenaLink_PlayAgain::MainStruct playAgain;
	PkActivityData activity;
	StarPkMatchSuccessData match;
	int number = 0; /* hover time, disappear time, applyCount, pkType */
	int pkType = 0;
	std::string text;
};

/* Lives in a thread of its own and records every PKApi signal it receives. */
class PkReceiver
{
      public:
	PkReceiver();
	~PkReceiver();

	/* Waits (bounded) until n events have come; true when they have. */
	bool wait(size_t n, int timeout_ms = 15000);
	std::vector<PkEvent> events();
	void clear();

      private:
	void add(PkEvent event);

	QThread thread_;
	QObject *context_ = nullptr;
	std::mutex mutex_;
	std::condition_variable cond_;
	std::vector<PkEvent> events_;
};

class PkTest : public ::testing::Test
{
      protected:
	static void SetUpTestSuite();
	void SetUp() override;

	static LiveServiceRunner &ls() { return *service; }
	static PKApi &api() { return Singleton<PKApi>::get_instance(); }
	static std::string head_dir();

	/* Scripts the reply of a POST to path. */
	static void reply(const std::string &path, const std::string &body, int status = 200);
	/* The journal lines of POSTs to path, oldest first. */
	static std::vector<StandInRequest> posts(const std::string &path);

	/* A parsed tree, freed with the test. */
	cJSON *json(const std::string &text);

	std::unique_ptr<PkReceiver> receiver;
	LogCapture log;

      private:
	std::vector<std::unique_ptr<cJSON, PK::Json::TreeDeleter>> trees_;
	static inline std::unique_ptr<LiveServiceRunner> service;
};

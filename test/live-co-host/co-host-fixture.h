/* What the co-host tests share: the store filled for a room, the stand-in scripted per
 * path, and the journal's targets. */
#pragma once

#include "media-log-fixture.h"

#include "chat-room-manager.h"
#include "user-voice-call.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class CoHostTest : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		ASSERT_TRUE(service().reset());
		ClearLoggedLines();
		chatRoomManager &store = chatRoomManager::get_instance();
		store.SetSessionId("sess&1");
		store.SetRoomId("9001");
		store.SetTaviid("7001");
		store.SetEncrypId("12345");
		store.SetPushKey("abc?x=1");
		call()->set_link_mode(-1);
		call()->SetPushFailureNotifier(nullptr, nullptr);
		call()->SetLinkListNotifier(nullptr);
	}
	static LiveServiceRunner &service() { return MediaLogEnvironment::service(); }
	static CUserVoiceCall *call() { return CUserVoiceCall::GetInstance(); }

	/* Scripts a GET reply; listener "api" with drop makes the main host fail. */
	void script(const char *path, const std::string &body, const char *listener = "any",
		    bool drop = false, int status = 200)
	{
		StandInScript s;
		s.listener = listener;
		s.path = path;
		s.body = body;
		s.drop = drop;
		s.status = status;
		ASSERT_TRUE(service().script(s));
	}
	/* The main and the fallback host both fail on path. */
	void all_hosts_down(const char *path)
	{
		script(path, "", "api", true);
		StandInScript s;
		s.listener = "fallback";
		s.method = "POST";
		s.path = path;
		s.drop = true;
		ASSERT_TRUE(service().script(s));
	}
	/* The journal without the media-log uploads (the "http-failed" events of earlier
	 * calls reach the stand-in whenever the queue's worker sends them). */
	static std::vector<StandInRequest> journal()
	{
		std::vector<StandInRequest> out;
		for (const StandInRequest &r : service().journal())
			if (r.target.rfind("/api/media/", 0) != 0)
				out.push_back(r);
		return out;
	}
	/* The targets of that journal, oldest first. */
	std::vector<std::string> targets()
	{
		std::vector<std::string> out;
		for (const StandInRequest &r : journal())
			out.push_back(r.target);
		return out;
	}
	/* The path of a target (up to "?"). */
	static std::string path_of(const std::string &target)
	{
		return target.substr(0, target.find('?'));
	}
	/* A query value of a target, as sent. */
	static std::string query_value(const std::string &target, const std::string &name)
	{
		const std::string key = name + "=";
		size_t at = target.find('?');
		while (at != std::string::npos) {
			at++;
			if (target.compare(at, key.size(), key) == 0) {
				const size_t end = target.find('&', at);
				return target.substr(at + key.size(), end == std::string::npos
									  ? std::string::npos
									  : end - at - key.size());
			}
			at = target.find('&', at);
		}
		return std::string();
	}
};

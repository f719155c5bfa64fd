/* CIMtavi against a hostile IM server (hostile-im-server.py, TLS under an authority it makes
 * for the run): one 100 MB frame, a 100 MB message in smaller frames, a flood of pings
 * whose answers the server never reads and a flood of texts faster than they are routed
 * each leave the process's peak memory less than 128 MiB above where it stood, and
 * afterwards the client is connected again and a normal chat unit reaches its targets. */
#include "chat-room-manager.h"
#include "im-message-router.h"
#include "im-settings.h"
#include "im-tavi.h"
#include "im-test-fixture.h"
#include "log-capture.h"
#include "peer-process.h"
#include "time-scale.h"
#include "unique-temp-dir.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>

namespace
{

long StatusKb(const std::string &key)
{
	std::ifstream in("/proc/self/status");
	for (std::string line; std::getline(in, line);)
		if (line.compare(0, key.size(), key) == 0)
			return std::atol(line.c_str() + key.size());
	return -1;
}

/* Sets the peak resident size back to the current one; false when the system cannot. */
bool ResetPeakRss()
{
	std::ofstream out("/proc/self/clear_refs");
	out << "5";
	out.close();
	return out.good() && StatusKb("VmHWM:") - StatusKb("VmRSS:") < 1024;
}

/* Counts the chat lines and notes the one the server sends after its attack (other units
 * are recorded; an attack sends none).  Chat lines wait until the attack is over, as if the
 * window were busy all along, so that a flood of texts outruns the worker for certain. */
class HeldChatTargets : public RecordingTargets
{
      public:
	std::atomic<bool> held{true};
	std::atomic<long> chats{0};
	std::atomic<bool> after{false};

	void ChatMessage(const std::string &, const std::string &, const std::string &,
			 const std::string &, const cJSON *json) override
	{
		while (held)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		++chats;
		const cJSON *text = cJSON_GetObjectItemCaseSensitive(json, "text");
		if (cJSON_IsString(text) && std::string(text->valuestring) == "after the flood")
			after = true;
	}
};

/* Pumps the interface thread's events until done(); false when moved() gave the same value
 * for still_ms (scaled by the suite's time factor). */
bool PumpWhileMoving(const std::function<bool()> &done, const std::function<long()> &moved,
		     int still_ms)
{
	long last = moved();
	auto since = std::chrono::steady_clock::now();
	while (!PumpUntil(done, 200)) {
		const long now = moved();
		if (now != last) {
			last = now;
			since = std::chrono::steady_clock::now();
		} else if (std::chrono::steady_clock::now() - since >
			   scaled(std::chrono::milliseconds(still_ms))) {
			return false;
		}
	}
	return true;
}

struct Attack {
	const char *mode;
	int seconds;     /* how long the server attacks */
	const char *log; /* the client's line that tells what it did about it */
};

void PrintTo(const Attack &attack, std::ostream *out)
{
	*out << attack.mode;
}

const Attack kAttacks[] = {
    {"frame", 3, "IM closed with code 1009: "},
    {"fragments", 3, "IM closed with code 1009: "},
    {"ping", 10, "IM server reads nothing of "},
    {"text", 6, "IM dropped "},
};

class HostileImServerTest : public ::testing::TestWithParam<Attack>
{
      protected:
	std::string ServerLog()
	{
		std::ifstream in(dir_ + "/server.log");
		std::stringstream text;
		text << in.rdbuf();
		return text.str();
	}
	bool ServerSaid(const std::string &line)
	{
		return ("\n" + ServerLog()).find("\n" + line) != std::string::npos;
	}
	/* Starts the server and points the client's settings at it. */
	bool StartServer(const Attack &attack)
	{
		dir_ = unique_temp_dir() + attack.mode;
		std::error_code ec;
		if (!std::filesystem::create_directories(dir_, ec))
			return false;
		if (!server_.start({"/usr/bin/python3", TAVI_IM_TEST_DIR "/hostile-im-server.py",
				    dir_, attack.mode, std::to_string(attack.seconds)},
				   dir_ + "/server.log"))
			return false;
		if (!PumpUntil([this] { return ServerSaid("port "); }, 30000))
			return false;
		const std::string log = ServerLog();
		const int port = std::atoi(log.c_str() + log.find("port ") + 5);
		chatRoomManager &store = chatRoomManager::get_instance();
		store.SetTaviid("100");
		store.SetRoomId("900");
		store.SetToken("im-token-1");
		store.SetSessionId("session-1");
		ImSettings s;
		s.host = "127.0.0.1:" + std::to_string(port);
		s.ca_bundle = dir_ + "/ca.pem";
		s.reconnect_ms = 150;
		s.plug_port = 0;
		SetImSettings(s);
		return true;
	}

	std::string dir_;
	peer::Process server_;
};

} // namespace

TEST_P(HostileImServerTest, MemoryStaysBoundedAndTheRoomRecovers)
{
	const Attack &attack = GetParam();
	ASSERT_TRUE(StartServer(attack)) << ServerLog();
	LogCapture log;
	HeldChatTargets targets;
	CIMtavi client(nullptr, &targets);
	ASSERT_TRUE(ResetPeakRss()) << "the peak resident size cannot be reset here";
	const long before_kb = StatusKb("VmRSS:");
	client.Start();
	/* The attack, then the recovery: the client reconnects on its schedule and the worker
	 * routes what it kept.  Neither has a fixed time on a busy machine, so the wait lasts
	 * while either moves (the server's log grows, chat lines are routed) and fails only
	 * when both stand still. */
	EXPECT_TRUE(PumpUntil([&] { return ServerSaid("flood "); }, (attack.seconds + 30) * 1000))
	    << ServerLog();
	targets.held = false;
	EXPECT_TRUE(PumpWhileMoving([&] { return targets.after.load(); },
				    [&] { return (long)ServerLog().size() + targets.chats.load(); },
				    20000))
	    << ServerLog();
	targets.held = false; /* whatever happened: the client's worker must be able to end */
	const long growth_mib = (StatusKb("VmHWM:") - before_kb) / 1024;
#ifndef TAVI_SANITIZED
	/* A sanitizer's run-time keeps freed memory in quarantine: the figure means nothing
	 * there. */
	EXPECT_LT(growth_mib, 128) << attack.mode;
#endif
	EXPECT_TRUE(ServerSaid("flood ")) << ServerLog();
	EXPECT_TRUE(ServerSaid("recovered")) << ServerLog();
	EXPECT_TRUE(client.IsConnected());
	/* The worker tells of its drops once it has caught up, after the last chat. */
	EXPECT_TRUE(PumpUntil([&] { return log.has_prefix(attack.log); }, 5000)) << attack.mode;
	std::printf("%s attack: peak memory %ld MiB above the start, %ld chat lines routed\n",
		    attack.mode, growth_mib, targets.chats.load());
	client.Close();
}

INSTANTIATE_TEST_SUITE_P(Attacks, HostileImServerTest, ::testing::ValuesIn(kAttacks),
			 [](const ::testing::TestParamInfo<Attack> &info) {
				 return std::string(info.param.mode);
			 });

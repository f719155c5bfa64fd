/* The going-live fixture of the main-window tests: a signed-in host on the live-service
 * stand-in, the window loaded, and the journal's requests by path. */
#pragma once

#include "mainframe-test.h"

#include "encrypt-decrypted.h"
#include "live-service-runner.h"
#include "login-module.h"
#include "machine-identity.h"
#include "rtc-test-control.h"
#include "web-api-common.h"
#include "zub-app.h"

namespace mainframetest
{

inline std::string QueryValue(const StandInRequest &r, const std::string &name)
{
	for (const auto &field : r.query)
		if (field.first == name)
			return field.second;
	return "<none>";
}

class MainFrameLive : public MainFrameTest
{
      protected:
	void TearDown() override
	{
		SetLiveGlobalConfigSource(nullptr);
		CMainFrame::SetTickCall(nullptr);
		CMainFrame::SetPromptSeconds(10);
		if (window)
			window->m_bStreaming = false;
		MainFrameTest::TearDown();
	}

	/* The stand-in with a signed-in host, and the window loaded. */
	void StartSignedIn(LiveServiceRunner &service)
	{
		ASSERT_TRUE(service.start());
		StandInAccount account;
		account.taviid = "123456";
		account.access_token = "AT-1";
		account.session_id = "S-1";
		account.room_id = "R-1";
		/* The master channel's user id. */
		account.encryp_id = "4242";
		ASSERT_TRUE(service.add_account(account));
		service.export_environment();
		ASSERT_TRUE(LoginModule::LoginAtStartup(
		    EncryptString("AT-1:123456:1", GetMacAddress())));
		/* As the program does: the start-live choices come from the application's
		 * settings. */
		SetLiveGlobalConfigSource(
		    []() -> config_t * { return App() ? App()->GlobalConfig() : nullptr; });
		ASSERT_TRUE(StartCore());
		Build();
		ASSERT_EQ(Init(), "");
	}

	/* Ends the show as the stop button does (after whatever the work pool still runs)
	 * and waits until the RTC engines are gone, so that the window's end counts only its
	 * own threads. */
	void EndLive()
	{
		window->m_bStreaming = true;
		window->StopLive();
		ASSERT_TRUE(WaitFor([this] { return !window->m_bStreaming.load(); }, 15000));
		EXPECT_TRUE(rtc_test::wait_no_engines());
	}

	static std::vector<StandInRequest> Requests(const LiveServiceRunner &service,
						    const std::string &path)
	{
		std::vector<StandInRequest> found;
		for (const StandInRequest &r : service.journal())
			if (r.target.rfind(path, 0) == 0)
				found.push_back(r);
		return found;
	}

	bool WaitForRequests(const LiveServiceRunner &service, const std::string &path,
			     size_t count)
	{
		return WaitFor([&] { return Requests(service, path).size() >= count; }, 15000);
	}

	void SaveLinkMode(int linkMode)
	{
		config_set_int(Global(), "General", "LinkMode", linkMode);
		config_set_int(Global(), "General", "GroupNode", 0);
		config_set_uint(window->ProfileConfig(), "Video", "OutputCX", 1280);
		config_set_uint(window->ProfileConfig(), "Video", "OutputCY", 720);
	}
};

} // namespace mainframetest

/* The in-process main-window tests that need the live-service stand-in: the fixture starts
 * signed out with the live session's hooks installed; SignIn starts the stand-in with
 * account 123456 (access token "AT-1", session "S-1", room "R-1"), exports its address,
 * runs prepare (the stand-in's own scripting) and signs the account in as a start-up
 * does. */
#pragma once

#include "mainframe-test.h"

#include "chat-room-manager.h"
#include "encrypt-decrypted.h"
#include "live-service-runner.h"
#include "login-module.h"
#include "machine-identity.h"
#include "session-hook.h"

#include <functional>

namespace mainframetest
{

class SignedInTest : public MainFrameTest
{
      protected:
	void SetUp() override
	{
		MainFrameTest::SetUp();
		chatRoomManager::get_instance().SetTaviid("");
		chatRoomManager::get_instance().SetLoginStatus(false);
		InstallLiveSessionHook();
	}
	void TearDown() override
	{
		MainFrameTest::TearDown();
		chatRoomManager::get_instance().SetLoginStatus(false);
	}

	/* The stand-in started with the account and its address exported for the window's
	 * requests; false when it did not start.  imToken: the account's room IM token (the
	 * sign-in hands it to the window's IM client), none by default. */
	static bool StartServiceWithAccount(LiveServiceRunner &service,
					    const std::string &imToken = std::string())
	{
		StandInAccount account;
		account.taviid = "123456";
		account.access_token = "AT-1";
		account.session_id = "S-1";
		account.room_id = "R-1";
		account.token = imToken;
		if (!service.start() || !service.add_account(account))
			return false;
		service.export_environment();
		UseAnyCompanionPort();
		return true;
	}

	/* False when the stand-in did not start or the sign-in failed. */
	bool SignIn(LiveServiceRunner &service,
		    const std::function<bool(LiveServiceRunner &)> &prepare = nullptr)
	{
		if (!StartServiceWithAccount(service, imToken))
			return false;
		if (prepare && !prepare(service))
			return false;
		return LoginModule::LoginAtStartup(EncryptString("AT-1:123456:1", GetMacAddress()));
	}

	/* The account's room IM token for SignIn. */
	std::string imToken;
};

} // namespace mainframetest

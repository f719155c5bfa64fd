/* CUserVoiceCall's master channel over the RTC stand-in: the object's lifetime, the
 * engine prepared with the application id setting, the devices, the join with its
 * parameters, a refused or impossible join, and the release of the engine. */
#include "master-fixture.h"

#include "rtc-app-id.h"

#include <algorithm>

namespace
{

// Matches a whole recorded line, arguments included. "setClientRole 1" is not found in
// "setClientRole 12", nor is a call name without its arguments.
bool has(const std::vector<std::string> &list, const std::string &item)
{
	return std::find(list.begin(), list.end(), item) != list.end();
}

using MasterObject = MasterTest;

} // namespace

// Runs without the fixture, so nothing has prepared the object. The opening release drops whatever
// an earlier test in the same process left, which keeps the first null check independent of test
// order. A fresh object reports link mode -1 until set_link_mode is called, and a second release
// with no object left must do nothing.
TEST(MasterObjectLifetime, PeekNeverMakesTheObject)
{
	CUserVoiceCall::ReleaseInstance();
	EXPECT_EQ(CUserVoiceCall::PeekInstance(), nullptr);
	CUserVoiceCall *call = CUserVoiceCall::GetInstance();
	EXPECT_EQ(call->link_mode(), -1);
	EXPECT_EQ(CUserVoiceCall::PeekInstance(), call);
	CUserVoiceCall::ReleaseInstance();
	EXPECT_EQ(CUserVoiceCall::PeekInstance(), nullptr);
	CUserVoiceCall::ReleaseInstance();
	EXPECT_EQ(CUserVoiceCall::PeekInstance(), nullptr);
}

TEST_F(MasterObject, InitWithoutIdUsesTheSettingAndPreparesTheEngine)
{
	EXPECT_EQ(call()->MasterInitSDK(""), 1);
	CAgoraObject *object = CAgoraObject::PeekAgoraObject();
	ASSERT_NE(object, nullptr);
	agora::rtc::IRtcEngine *engine = object->GetEngine();
	const std::vector<std::string> engine_calls = rtc_test::engine_calls(engine);
	ASSERT_FALSE(engine_calls.empty());
	// rfind with position 0 can only match at the start, so a result of 0 means "begins with". The
	// space after the id ends it: a longer id that merely starts with the same characters would
	// not match.
	EXPECT_EQ(engine_calls[0].rfind(std::string("initialize ") + kDefaultRtcAppId + " ", 0), 0u)
	    << engine_calls[0];
	EXPECT_TRUE(has(engine_calls, "setChannelProfile 1"));
	EXPECT_TRUE(has(engine_calls, "disableVideo"));
	EXPECT_TRUE(has(engine_calls, "setClientRole 1"));
	const std::vector<std::string> params = rtc_test::parameter_calls(engine);
	EXPECT_TRUE(has(params, "setString che.video.localViewMirrorSetting disableMirror"));
	bool log_file = false;
	// The directory is left open, and only the key and the file name are checked. "/AgoraSDK.log"
	// is 13 characters long, and the size test keeps p.size() - 13 from wrapping round on a
	// shorter string.
	for (const std::string &p : params)
		log_file |= p.rfind("setString rtc.log_file ", 0) == 0 && p.size() > 13 &&
			    p.compare(p.size() - 13, 13, "/AgoraSDK.log") == 0;
	EXPECT_TRUE(log_file);
	// The key line is written only for an id the caller passes, so falling back to the setting
	// logs none.
	EXPECT_TRUE(LinesWith("MasterInitSDK, key:").empty());

	/* A given id is used and logged. */
	ReleaseMaster();
	EXPECT_EQ(call()->MasterInitSDK(kTestAppId), 1);
	// The engine is fetched again because ReleaseMaster ended the earlier one. Entry 0 is then the
	// new engine's own initialize call.
	engine = CAgoraObject::PeekAgoraObject()->GetEngine();
	EXPECT_EQ(
	    rtc_test::engine_calls(engine).at(0).rfind(std::string("initialize ") + kTestAppId, 0),
	    0u);
	EXPECT_EQ(LinesWith(std::string("MasterInitSDK, key:") + kTestAppId).size(), 1u);
}

// The setters return 0 both with and without a device manager, so the return value does not tell
// whether a device was set. The recorded calls do.
TEST_F(MasterObject, DevicesReachTheAudioDeviceManager)
{
	/* Before the engine there is no device manager: nothing happens. */
	EXPECT_EQ(call()->SetRecordingDevice("before"), 0);
	ASSERT_EQ(call()->MasterInitSDK(kTestAppId), 1);
	EXPECT_EQ(call()->SetRecordingDevice("alsa_input.usb-mic"), 0);
	EXPECT_EQ(call()->SetPlaybackDevice("disabled"), 0);
	agora::rtc::IRtcEngine *engine = CAgoraObject::PeekAgoraObject()->GetEngine();
	// Comparing the full list also proves that "before" was dropped, not kept and replayed once
	// the engine existed.
	EXPECT_EQ(rtc_test::audio_device_calls(engine),
		  (std::vector<std::string>{"setRecordingDevice alsa_input.usb-mic",
					    "setPlaybackDevice disabled"}));
	call()->ReleaseDeviceManagers();
	EXPECT_EQ(CAgoraObject::PeekAgoraObject(), nullptr);
	EXPECT_TRUE(rtc_test::wait_no_engines());
	/* Released managers are forgotten. */
	EXPECT_EQ(call()->SetPlaybackDevice("after"), 0);
	/* Without an object one is made and released at once. */
	call()->ReleaseDeviceManagers();
	EXPECT_EQ(CAgoraObject::PeekAgoraObject(), nullptr);
	EXPECT_TRUE(rtc_test::wait_no_engines());
}

TEST_F(MasterObject, JoinUsesRoomAndEncryptedIdWithHighQualityAudio)
{
	ASSERT_EQ(call()->MasterInitSDK(kTestAppId), 1);
	agora::rtc::IRtcEngine *engine = CAgoraObject::PeekAgoraObject()->GetEngine();
	EXPECT_TRUE(call()->MasterJoinChannel(""));
	EXPECT_TRUE(rtc_test::drain_events(engine));
	const std::vector<std::string> joins = calls(engine, "joinChannel");
	ASSERT_EQ(joins.size(), 1u);
	// The string ends in a space because the channel key comes last and is empty here. The second
	// join below relies on this: cutting its text at this length leaves just the key.
	EXPECT_EQ(joins[0], "joinChannel 9001 12345 "
			    "{\"owner\":true,\"width\":640,\"height\":480,\"bitrate\":500} ");
	const std::vector<std::string> params = rtc_test::parameter_calls(engine);
	EXPECT_TRUE(has(params, "setParameters {\"che.audio.high.quality.mode\":true}"));
	EXPECT_TRUE(has(params, "setObject che.audio.codec.hq "
				"{\"fullband\":true,\"stereo\":true,\"fullBitrate\":true}"));
	EXPECT_TRUE(has(rtc_test::engine_calls(engine), "setAudioProfile 5 3"));
	EXPECT_EQ(call()->MasterLeaveChannel(), 1);
	EXPECT_TRUE(has(rtc_test::engine_calls(engine), "leaveChannel"));

	/* A key goes with the join. */
	EXPECT_TRUE(call()->MasterJoinChannel("channel-key-1"));
	EXPECT_EQ(calls(engine, "joinChannel").at(1).substr(joins[0].size()), "channel-key-1");
	EXPECT_TRUE(LinesWith("channel-key-1").empty()) << "a key reached a log line";
}

TEST_F(MasterObject, JoinFailsWithoutANumericIdOrWhenRefused)
{
	/* Before MasterInitSDK there is no engine to join with. */
	EXPECT_FALSE(call()->MasterJoinChannel(""));
	ASSERT_EQ(call()->MasterInitSDK(kTestAppId), 1);
	agora::rtc::IRtcEngine *engine = CAgoraObject::PeekAgoraObject()->GetEngine();
	// One case for each way to be refused: a letter inside, no digits, a sign, 2^32 (one more than
	// 32 bits hold) and a leading space, which strtoul would have skipped.
	for (const char *id : {"12a45", "", "-5", "4294967296", " 7"}) {
		chatRoomManager::get_instance().SetEncrypId(id);
		EXPECT_FALSE(call()->MasterJoinChannel("")) << id;
	}
	EXPECT_TRUE(calls(engine, "joinChannel").empty());
	// 4294967295 is 2^32 - 1, the largest id that fits, and it must arrive unchanged, not as a
	// negative number.
	chatRoomManager::get_instance().SetEncrypId("4294967295");
	EXPECT_TRUE(call()->MasterJoinChannel(""));
	EXPECT_EQ(calls(engine, "joinChannel").at(0).rfind("joinChannel 9001 4294967295 ", 0), 0u);
	ReleaseMaster();

	rtc_test::set_fail("join");
	ASSERT_EQ(call()->MasterInitSDK(kTestAppId), 1);
	EXPECT_FALSE(call()->MasterJoinChannel(""));
	rtc_test::set_fail("");
	ReleaseMaster();

	/* No engine at all: the set-up and the join fail quietly. */
	rtc_test::set_fail("create");
	// The result is 1 even though no engine could be made. A caller cannot take it as proof of an
	// engine and first learns of the failure from the join.
	EXPECT_EQ(call()->MasterInitSDK(kTestAppId), 1);
	EXPECT_FALSE(call()->MasterJoinChannel(""));
	rtc_test::set_fail("");
}

TEST_F(MasterObject, SeatUpdatesReachTheLayoutOnlyInLinkMode6)
{
	ASSERT_EQ(call()->MasterInitSDK(kTestAppId), 1);
	agora::rtc::IRtcEngine *engine = CAgoraObject::PeekAgoraObject()->GetEngine();
	manager().SetLinkMode(6, std::string(), nullptr);
	// The manager is already in mode 6, so the call object's own mode is the one that holds the
	// update back here.
	call()->set_link_mode(11);
	call()->UpdateLinkSeat(1001, 0, 1);
	EXPECT_TRUE(manager().Seats().empty());
	EXPECT_TRUE(calls(engine, "setLiveTranscoding").empty());
	call()->set_link_mode(6);
	call()->UpdateLinkSeat(1001, 0, 1);
	EXPECT_EQ(manager().Seats(), (std::map<int32_t, uint32_t>{{1, 1001}}));
	EXPECT_EQ(calls(engine, "setLiveTranscoding").size(), 1u);
	// The middle argument is 0 to seat a user and 1 to take the user off again. Seats() maps seat
	// to user, hence {1, 1001} above.
	call()->UpdateLinkSeat(1001, 1, 1);
	EXPECT_TRUE(manager().Seats().empty());
}

/* The master engine's operations: what the stand-in records of them (private parameter
 * texts, engine calls), the log file's default, a leave without an engine, an
 * initialisation that fails, and string_format. */
#include "rtc-engine-fixture.h"

#include "media-log-fixture.h"
#include "string-format.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

namespace
{

// The engine is made inside each test, not in SetUp, so that a test can set TAVI_RTC_FAIL
// beforehand. ReleaseMaster clears that variable again, which keeps a forced failure out of the
// next test.
class EngineObject : public ::testing::Test
{
      protected:
	void SetUp() override { ClearLoggedLines(); }
	void TearDown() override { ReleaseMaster(); }
};

} // namespace

TEST_F(EngineObject, PrivateParameterTextsAsTheEngineReceivesThem)
{
	CAgoraObject *object = CAgoraObject::GetAgoraObject(kTestAppId);
	agora::rtc::IRtcEngine *engine = object->GetEngine();
	ASSERT_NE(engine, nullptr);
	EXPECT_TRUE(object->SetCameraIndexParam(true));
	EXPECT_TRUE(object->SetCameraIndexParam(false));
	EXPECT_TRUE(object->SetKeepPrerotation(true));
	EXPECT_TRUE(object->SetKeepPrerotation(false));
	EXPECT_TRUE(object->SetAudioHighQuality(true, false, true));
	EXPECT_TRUE(object->SetAudioHighQuality(false, true, false));
	object->SetLocalViewMirror(true);
	object->SetLocalViewMirror(false);

	// The first entry comes from making the object, not from a call above. The rest follow in call
	// order: for the camera index true becomes 1024 and false 0, and the mirror setting is sent as
	// a word instead of a boolean.
	const std::vector<std::string> want = {
	    "setObject che.audio.volume_indication {\"interval\":400,\"smooth\":3,\"vad\":0}",
	    "setParameters {\"che.video.local.camera_index\":1024}",
	    "setParameters {\"che.video.local.camera_index\":0}",
	    "setParameters {\"che.video.keep_prerotation\":true}",
	    "setParameters {\"che.video.keep_prerotation\":false}",
	    "setObject che.audio.codec.hq {\"fullband\":true,\"stereo\":false,\"fullBitrate\":true}",
	    "setObject che.audio.codec.hq {\"fullband\":false,\"stereo\":true,\"fullBitrate\":false}",
	    "setString che.video.localViewMirrorSetting forceMirror",
	    "setString che.video.localViewMirrorSetting disableMirror",
	};
	EXPECT_EQ(rtc_test::parameter_calls(engine), want);
}

TEST_F(EngineObject, EngineCallsCarryTheLayersValues)
{
	CAgoraObject *object = CAgoraObject::GetAgoraObject(kTestAppId);
	agora::rtc::IRtcEngine *engine = object->GetEngine();
	ASSERT_NE(engine, nullptr);
	EXPECT_TRUE(object->EnableVideo(true));
	EXPECT_TRUE(object->EnableVideo(false));
	EXPECT_TRUE(object->SetVideoEncoderConfiguration(1280, 720, 1500));
	EXPECT_TRUE(object->SetClientRole(1));
	EXPECT_TRUE(object->SetAudioProfile());
	// Longer than the layer passes on: of the 140 characters the engine receives the first 127,
	// and the join still succeeds.
	const std::string long_name(140, 'c');
	EXPECT_TRUE(object->JoinChannel(long_name, 4242, ""));
	EXPECT_EQ(object->RenewToken("renewed-key"), 0);
	EXPECT_TRUE(object->LeaveChannel());

	// The whole list is compared, so an added, dropped or reordered engine call fails the test.
	// The initialize entry comes from making the object, and the single LeaveChannel gives two
	// entries, stopPreview before leaveChannel.
	const std::vector<std::string> want = {
	    std::string("initialize ") + kTestAppId + " 4294967295 -1 1",
	    "enableVideo",
	    "disableVideo",
	    "setVideoEncoderConfiguration 1280x720 24 -1 1500 200 1 0 0",
	    "setClientRole 1",
	    "setAudioProfile 5 3",
	    "joinChannel " + std::string(127, 'c') +
		" 4242 {\"owner\":true,\"width\":640,\"height\":480,\"bitrate\":500} ",
	    "renewToken renewed-key",
	    "stopPreview",
	    "leaveChannel",
	};
	EXPECT_EQ(rtc_test::engine_calls(engine), want);
	EXPECT_TRUE(LinesWith("renewed-key").empty()) << "the key reached a log line";
	EXPECT_EQ(LinesWith("CAgoraObject::GetAgoraObject:0x").size(), 1u);
	EXPECT_EQ(LinesWith("rtc stand-in: engine").size(), 1u);
}

TEST_F(EngineObject, LogFileDefaultsBesideTheProgramWhenTheFileIsMissing)
{
	CAgoraObject *object = CAgoraObject::GetAgoraObject(kTestAppId);
	agora::rtc::IRtcEngine *engine = object->GetEngine();
	// mkstemp writes the final name over the X's, so this must be a writable array; from then on
	// it holds the path of a file that exists.
	char existing[] = "/tmp/tavi-rtc-log-XXXXXX";
	const int fd = mkstemp(existing);
	ASSERT_GE(fd, 0);
	close(fd);
	const std::string beside =
	    QCoreApplication::applicationDirPath().toStdString() + "/AgoraSDK.log";
	struct Case {
		std::string path, logged;
	};
	// A path whose file is missing and an empty path both fall back to the log beside the program;
	// only the existing file is used as given.
	const Case cases[] = {
	    {"/tmp/no-such-folder-tavi/sdk.log", beside},
	    {"", beside},
	    {existing, existing},
	};
	for (const Case &c : cases) {
		ASSERT_TRUE(object->SetLogFile(c.path)) << c.path;
		// back() is the text sent by the latest SetLogFile, as the engine's list keeps growing
		// over the cases.
		EXPECT_EQ(rtc_test::parameter_calls(engine).back(), "setString rtc.log_file " + c.logged);
	}
	unlink(existing);
}

TEST_F(EngineObject, LeaveWithoutAnEngineSucceeds)
{
	// Set before the object is requested, since that is when the engine is created. The object
	// itself is still returned, with a null engine, and leaving counts as success because there is
	// no channel to leave.
	setenv("TAVI_RTC_FAIL", "create", 1);
	CAgoraObject *object = CAgoraObject::GetAgoraObject();
	EXPECT_EQ(object->GetEngine(), nullptr);
	EXPECT_TRUE(object->LeaveChannel());
	EXPECT_EQ(LinesWith("createAgoraRtcEngine Error").size(), 2u);
	EXPECT_EQ(rtc_test::live_engines(), 0);
}

TEST_F(EngineObject, FailedInitialisationIsLoggedAndTheNextStepsStillRun)
{
	setenv("TAVI_RTC_FAIL", "initialize", 1);
	CAgoraObject *object = CAgoraObject::GetAgoraObject(kTestAppId);
	agora::rtc::IRtcEngine *engine = object->GetEngine();
	// A failed initialize leaves the engine in place, and the volume indication is still set on it
	// afterwards.
	ASSERT_NE(engine, nullptr);
	EXPECT_EQ(LinesWith("CAgoraObject::initialize Error:-1").size(), 1u);
	EXPECT_EQ(rtc_test::parameter_calls(engine),
		  std::vector<std::string>{"setObject che.audio.volume_indication "
					   "{\"interval\":400,\"smooth\":3,\"vad\":0}"});
}

TEST_F(EngineObject, WithoutParameterOrMediaInterfaceTheOperationsFail)
{
	setenv("TAVI_RTC_FAIL", "params,media", 1);
	CAgoraObject *object = CAgoraObject::GetAgoraObject(kTestAppId);
	// The engine exists, so each false below comes from the interface that could not be had and
	// not from a missing engine.
	ASSERT_NE(object->GetEngine(), nullptr);
	EXPECT_FALSE(object->SetCameraIndexParam(true));
	EXPECT_FALSE(object->SetKeepPrerotation(true));
	EXPECT_FALSE(object->SetAudioHighQuality(true, true, true));
	EXPECT_FALSE(object->SetLogFile());
	EXPECT_FALSE(object->EnableAudioVolumeIndication());
}

TEST_F(EngineObject, ReleaseForgetsTheObjectAndTheNextRequestMakesANewOne)
{
	CAgoraObject::GetAgoraObject(kTestAppId);
	// Peek returns the current object without making one, which is why it can show null after the
	// release.
	ASSERT_NE(CAgoraObject::PeekAgoraObject(), nullptr);
	CAgoraObject::ReleaseAgoraObject();
	EXPECT_EQ(CAgoraObject::PeekAgoraObject(), nullptr);
	// The old engine has to be gone before the next is made, or the count of one at the end could
	// include it.
	EXPECT_TRUE(rtc_test::wait_no_engines());
	// A second release with no object left must do no harm.
	CAgoraObject::ReleaseAgoraObject();
	EXPECT_NE(CAgoraObject::GetAgoraObject(), nullptr);
	EXPECT_EQ(rtc_test::live_engines(), 1);
}

TEST(StringFormat, FormatsOrGivesEmpty)
{
	EXPECT_EQ(string_format("%d", 7), "7");
	EXPECT_EQ(string_format(""), "");
	// Above the signed 32-bit limit of 2147483647, so a signed conversion would print a negative
	// number.
	EXPECT_EQ(string_format("%u", 4000000000u), "4000000000");
	EXPECT_EQ(string_format("%s/%s:%d", "rtmp://a", "k", 3), "rtmp://a/k:3");
	// Long results come back whole; 600 characters would show a cut at a small fixed buffer.
	EXPECT_EQ(string_format(std::string(600, 'a')), std::string(600, 'a'));
}

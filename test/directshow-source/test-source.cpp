/* "dshow_input" in a started core over scripted cameras: the planes of each raw format, the
 * flip of RGB pictures, short samples and 7-channel audio dropped, the settings lines, the
 * failure table, automatic buffering, activation (synchronous, the procedure, show and
 * hide) and destruction. */
#include "source-test.h"

#include "capture-kit.h"
#include "dshow-test.h"
#include "zub-internal.h"
#include "zub-source-internal.h"
#include "zub-source-async.h"
#include "zub-source-object.h"
#include "callback/calldata.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

using dshow_script::Device;

namespace
{

// A picture holds 64 * 32 = 2048 pixels, so 4:2:0 chroma planes come out whole: 2048 / 4 = 512
// bytes each in I420. The settings block and the failure table also spell the size as the text
// 64x32, which has to change together with these values.
constexpr int W = 64, H = 32;
// The path holds a colon of its own. The settings lines expect it back as usb#cam:1, so an id
// built from this device must keep that colon apart from the one that separates name and path.
const std::wstring kName = L"Cam", kPath = L"usb#cam:1";

// One row of the layout table. The runs are byte counts with their fill value, in the order of the
// sample's memory, while linesizes and firsts follow the core's plane order. The two orders differ
// for YV12. Both expectation lists need the same number of entries, because one index walks them
// together.
struct PlaneCase {
	const char *fourcc;
	std::vector<std::pair<size_t, uint8_t>> runs;
	enum video_format format;
	std::vector<uint32_t> linesizes;
	std::vector<int> firsts;
};

} // namespace

// Gives each plane of a format its own fill byte, so that a wrong offset or a swapped plane shows
// as a wrong first byte. In the I420 row plane 1 must start at byte 2048 and read 0x20, and plane
// 2 at 2048 + 512 = 2560 and read 0x30.
TEST_F(SourceTest, RawFormatsArePointedIntoTheSampleByTheirLayout)
{
	const size_t wh = W * H;
	const PlaneCase cases[] = {
	    {"I420",
	     {{wh, 0x10}, {wh / 4, 0x20}, {wh / 4, 0x30}},
	     VIDEO_FORMAT_I420,
	     {W, W / 2, W / 2},
	     {0x10, 0x20, 0x30}},
	    /* V before U in the sample; plane 1 of the core's I420 is U again. */
	    {"YV12",
	     {{wh, 0x10}, {wh / 4, 0x30}, {wh / 4, 0x20}},
	     VIDEO_FORMAT_I420,
	     {W, W / 2, W / 2},
	     {0x10, 0x20, 0x30}},
	    {"NV12", {{wh, 0x11}, {wh / 2, 0x44}}, VIDEO_FORMAT_NV12, {W, W}, {0x11, 0x44}},
	    {"YUY2", {{wh * 2, 0x52}}, VIDEO_FORMAT_YUY2, {2 * W}, {0x52}},
	    {"YVYU", {{wh * 2, 0x53}}, VIDEO_FORMAT_YVYU, {2 * W}, {0x53}},
	    {"UYVY", {{wh * 2, 0x54}}, VIDEO_FORMAT_UYVY, {2 * W}, {0x54}},
	    {"HDYC", {{wh * 2, 0x55}}, VIDEO_FORMAT_UYVY, {2 * W}, {0x55}},
	    {"Y800", {{wh, 0x66}}, VIDEO_FORMAT_Y800, {W}, {0x66}},
	    {"P010", {{wh * 2, 0x71}, {wh, 0x72}}, VIDEO_FORMAT_P010, {2 * W, 2 * W}, {0x71, 0x72}},
	};
	for (const PlaneCase &c : cases) {
		SCOPED_TRACE(c.fourcc);
		const Device cam =
		    Camera(kName, kPath, {CameraPin(c.fourcc, W, H, MakeRuns(c.fourcc, c.runs))});
		Script({cam});
		zub_source_t *source = Make("{\"video_device_id\": \"" + IdOf(cam) + "\"}");
		ASSERT_NE(source, nullptr);
		const std::vector<QueuedFrame> frames = WaitFrames(source);
		ASSERT_FALSE(frames.empty());
		const QueuedFrame &f = frames.front();
		EXPECT_EQ(f.format, c.format);
		EXPECT_EQ(f.width, (uint32_t)W);
		EXPECT_EQ(f.height, (uint32_t)H);
		// The number of expected first bytes sets how many planes are compared; further planes of
		// the frame are not looked at.
		for (size_t p = 0; p < c.firsts.size(); p++) {
			EXPECT_EQ(f.first[p], c.firsts[p]) << "plane " << p;
			EXPECT_EQ(f.linesize[p], c.linesizes[p]) << "plane " << p;
		}
		EXPECT_FALSE(f.flip);
		zub_source_release(source);
		// Emptied together with the release, so that the list keeps no pointer to a source this
		// round has given up.
		sources.clear();
	}
}

// The expected flip is "bottom-up" exclusive-or "setting on". A positive height means the rows are
// stored bottom-up and need a flip, which the setting cancels: H with the setting gives false. A
// top-down type needs none, so there the setting causes one: -H with the setting gives true.
TEST_F(SourceTest, RgbPicturesFlipUnlessTopDownAndTheSettingCancelsIt)
{
	struct {
		int height; /* negative: the media type is top-down */
		bool flipSetting;
		bool flip;
	} cases[] = {{H, false, true}, {H, true, false}, {-H, false, false}, {-H, true, true}};
	// A uniform picture is enough, since the test reads the frame's flip flag and not the order of
	// its rows.
	const std::string file = MakeRuns("argb", {{(size_t)W * H * 4, 0x80}});
	for (const auto &c : cases) {
		SCOPED_TRACE(std::to_string(c.height) + (c.flipSetting ? " flip" : ""));
		// The sign of the height goes into the media type unchanged, as it is what marks the type
		// as top-down. The interval counts units of 100 ns: 10,000,000 / 333333 is about 30
		// pictures a second.
		dshow_script::MediaType type =
		    dshow_script::video_type(MEDIASUBTYPE_ARGB32, 0, 32, W, c.height, 333333);
		dshow_script::Pin pin = dshow_test::CapturePin(L"Capture", {type});
		pin.source.file = file;
		const Device cam = Camera(kName, kPath, {pin});
		Script({cam});
		zub_source_t *source =
		    Make("{\"video_device_id\": \"" + IdOf(cam) +
			 "\", \"flip_vertically\": " + (c.flipSetting ? "true" : "false") + "}");
		const std::vector<QueuedFrame> frames = WaitFrames(source);
		ASSERT_FALSE(frames.empty());
		EXPECT_EQ(frames.front().format, VIDEO_FORMAT_BGRA);
		EXPECT_EQ(frames.front().flip, c.flip);
		zub_source_release(source);
		sources.clear();
	}
}

// An NV12 picture of this size takes 64 * 32 * 3 / 2 = 3072 bytes and the samples carry 3071, the
// smallest shortfall there can be. A check that is off by one would let them through.
TEST_F(SourceTest, ASampleShorterThanItsFrameIsDropped)
{
	Device cam = Camera(kName, kPath,
			    {CameraPin("NV12", W, H, MakeRuns("short", {{W * H * 3 / 2, 0x20}}))});
	/* One byte short of the picture the core would copy. */
	cam.pins[0].source.sample_bytes = W * H * 3 / 2 - 1;
	Script({cam});
	zub_source_t *source = Make("{\"video_device_id\": \"" + IdOf(cam) + "\"}");
	// The wait is on delivered samples because no frame is expected that could be waited for;
	// reading the queue at once would prove nothing.
	ASSERT_TRUE(wait_until([] { return dshow_script::samples_delivered() >= 5; }));
	EXPECT_TRUE(Drain(source).empty());
}

// Reads the log straight after the creation without waiting, which relies on the activation having
// finished by then. The camera and the sound device are separate here, so the audio lines must
// name the second one and say that the camera's own audio is not used.
TEST_F(SourceTest, SettingsAndAudioLinesAreWrittenOnActivation)
{
	Device cam =
	    Camera(kName, kPath, {CameraPin("YUY2", W, H, MakeRuns("lines", {{W * H * 2, 0x10}}))});
	const Device mic = dshow_test::AudioDevice(
	    L"Line In", L"wave:2", {PcmPin(2, 48000, MakeRuns("pcm", {{19200, 0}}))});
	Script({cam, mic});
	zub_source_t *source =
	    Make("{\"video_device_id\": \"" + IdOf(cam) +
		 "\", \"use_custom_audio_device\": true, \"audio_device_id\": \"" + IdOf(mic) +
		 "\", \"hw_decode\": true}");
	ASSERT_NE(source, nullptr);
	EXPECT_TRUE(log.has(LOG_INFO, "---------------------------------"));
	// The space after "updated:" and the tabs belong to the text that is looked for. Hardware
	// decoding is reported as the setting has it, although this camera's YUY2 needs no decoder.
	EXPECT_TRUE(log.has(LOG_INFO, "[DShow Device: 'cam'] settings updated: \n"
				      "\tvideo device: Cam\n"
				      "\tvideo path: usb#cam:1\n"
				      "\tresolution: 64x32\n"
				      "\tflip: 0\n"
				      "\tfps: 30.00 (interval: 333333)\n"
				      "\tformat: YUY2\n"
				      "\tbuffering: disabled\n"
				      "\thardware decode: enabled"));
	EXPECT_TRUE(log.has(LOG_INFO, "\tusing video device audio: no"));
	EXPECT_TRUE(log.has(LOG_INFO, "\taudio device: Line In"));
	EXPECT_TRUE(
	    log.has(LOG_INFO, "\tsample rate: 48000\n\tchannels: 2\n\taudio type: Capture"));
}

// Runs the same camera with 2 and with 7 channels. Video has to arrive in both rounds, so the
// dropped sound must not take the picture with it.
TEST_F(SourceTest, AudioOfTheDeviceReachesTheCoreButSevenChannelsAreDropped)
{
	struct zub_audio_info ai = {48000, SPEAKERS_STEREO};
	ASSERT_TRUE(zub_reset_audio(&ai));
	for (int channels : {2, 7}) {
		SCOPED_TRACE(channels);
		const Device cam =
		    Camera(kName, kPath,
			   {CameraPin("YUY2", W, H, MakeRuns("av", {{W * H * 2, 0x10}})),
			    PcmPin(channels, 48000,
				   MakeRuns("pcm" + std::to_string(channels),
					    {{(size_t)960 * channels * 10, 1}}))});
		Script({cam});
		zub_source_t *source = Make("{\"video_device_id\": \"" + IdOf(cam) + "\"}");
		ASSERT_TRUE(log.has(LOG_INFO, "\tusing video device audio: yes"));
		ASSERT_TRUE(wait_until([] { return dshow_script::samples_delivered() >= 20; }));
		WaitFrames(source);
		// The core's timing flag stands in for "a block of sound arrived": it must be set after
		// the stereo round and still be unset after the one with 7 channels.
		EXPECT_EQ(source->audio.timing_set, channels == 2);
		zub_source_release(source);
		sources.clear();
		// Without this the line about the device's audio from the stereo round would satisfy the
		// same check in the next round.
		log.clear();
	}
}

// The rows fail at successive steps: splitting the id, finding the device, reading the size,
// matching a format. Each must log its own line and then the general one, and the device must not
// be run. The last row asks for the camera's real size, so that the format alone can be the reason
// for the mismatch.
TEST_F(SourceTest, EachFailureLogsItsLinesAndClearsTheVideo)
{
	const Device cam =
	    Camera(kName, kPath, {CameraPin("YUY2", W, H, MakeRuns("fail", {{W * H * 2, 0x10}}))});
	const std::string id = IdOf(cam);
	struct {
		const char *what;
		std::string json;
		const char *line;
	} cases[] = {
	    {"empty id", "{\"video_device_id\": \"\"}", "cam: DecodeDeviceId failed"},
	    {"no colon", "{\"video_device_id\": \"Cam\"}", "cam: DecodeDeviceId failed"},
	    {"gone", "{\"video_device_id\": \"Other:path\"}", "cam: data.GetDevice failed"},
	    {"bad size",
	     "{\"video_device_id\": \"" + id + "\", \"res_type\": 1, \"resolution\": \"big\"}",
	     "cam: ResolutionValid failed"},
	    {"no fit",
	     "{\"video_device_id\": \"" + id + "\", \"res_type\": 1, \"resolution\": \"320x240\"}",
	     "cam: Video format match failed"},
	    {"format",
	     "{\"video_device_id\": \"" + id +
		 "\", \"res_type\": 1, \"resolution\": \"64x32\", \"video_format\": 201}",
	     "cam: Video format match failed"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		Script({cam});
		// The counts below are exact and rows share lines: two expect the same DecodeDeviceId text
		// and all of them the general one. Lines left from an earlier row would make the count 2.
		log.clear();
		zub_source_t *source = Make(c.json);
		ASSERT_NE(source, nullptr);
		EXPECT_EQ(log.count(LOG_WARNING, c.line), 1);
		EXPECT_EQ(log.count(LOG_WARNING, "cam: Video configuration failed"), 1);
		EXPECT_EQ(dshow_script::calls("Run"), 0);
		EXPECT_TRUE(Drain(source).empty());
		zub_source_release(source);
		sources.clear();
	}
}

// The audio id has no colon, the same defect that stops the video in the failure table. For sound
// it must cost a warning and nothing more, with pictures still arriving.
TEST_F(SourceTest, AnAudioFailureKeepsTheVideo)
{
	const Device cam = Camera(
	    kName, kPath, {CameraPin("YUY2", W, H, MakeRuns("noaudio", {{W * H * 2, 0x10}}))});
	Script({cam});
	zub_source_t *source =
	    Make("{\"video_device_id\": \"" + IdOf(cam) +
		 "\", \"use_custom_audio_device\": true, \"audio_device_id\": \"nocolon\"}");
	EXPECT_TRUE(log.has(LOG_WARNING, "cam: Audio configuration failed, ignoring audio"));
	EXPECT_FALSE(WaitFrames(source).empty());
}

TEST_F(SourceTest, ADeviceInUseLeavesTheSourceBlackWithTheLibrarysWarning)
{
	Device cam =
	    Camera(kName, kPath, {CameraPin("YUY2", W, H, MakeRuns("inuse", {{W * H * 2, 0x10}}))});
	cam.in_use = true;
	Script({cam});
	zub_source_t *source = Make("{\"video_device_id\": \"" + IdOf(cam) + "\"}");
	// Unlike the rows of the failure table, this camera passes its configuration, so the run is
	// attempted once and it is that attempt which fails.
	EXPECT_EQ(dshow_script::calls("Run"), 1);
	EXPECT_GE(CountPrefix(LOG_WARNING, "DShow: ") + CountPrefix(LOG_ERROR, "DShow: "), 1);
	// Nothing signals that a picture will not come, so the test allows 200 ms in which a wrongly
	// delivered one could show up.
	std::this_thread::sleep_for(std::chrono::milliseconds(200));
	EXPECT_TRUE(Drain(source).empty());
	EXPECT_EQ(source->async_active, false);
}

// In the rows 0 leaves the choice to the source, 1 turns buffering on and 2 turns it off. On
// automatic, H264 is buffered while YUY2 and MJPG are not, unless the name decides otherwise:
// "Elgato HD60 S" is buffered with YUY2, yet "Elgato Facecam" is not. An explicit choice wins over
// the name, as the same HD60 S with 2 shows.
TEST_F(SourceTest, BufferingIsDecidedByFormatAndNameUnlessChosen)
{
	struct {
		std::wstring name;
		const char *fourcc;
		int buffering;
		bool unbuffered, decoupled;
	} cases[] = {
	    {L"Cam", "YUY2", 0, true, false},
	    {L"Cam", "H264", 0, false, false},
	    {L"Cam", "MJPG", 0, true, false},
	    {L"Elgato HD60 S", "YUY2", 0, false, false},
	    {L"Elgato Facecam", "YUY2", 0, true, false},
	    {L"AVerMedia Live Stream Engine", "YUY2", 0, false, false},
	    {L"Cam", "YUY2", 1, false, false},
	    {L"Elgato HD60 S", "YUY2", 2, true, false},
	    {L"USB GV-USB2 Video", "YUY2", 0, true, true},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(WideToUtf8(c.name) + " " + c.fourcc + " " +
			     std::to_string(c.buffering));
		// The pin gets no picture file, because the flags are read from the source itself and no
		// frame is waited for.
		const Device cam = Camera(c.name, kPath, {CameraPin(c.fourcc, W, H, "")});
		Script({cam});
		zub_source_t *source =
		    Make("{\"video_device_id\": \"" + IdOf(cam) +
			 "\", \"buffering\": " + std::to_string(c.buffering) + "}");
		EXPECT_EQ(zub_source_async_unbuffered(source), c.unbuffered);
		EXPECT_EQ(zub_source_async_decoupled(source), c.decoupled);
		zub_source_release(source);
		sources.clear();
	}
}

TEST_F(SourceTest, ASynchronousActivationIsFinishedWhenCreateReturns)
{
	const Device cam =
	    Camera(kName, kPath, {CameraPin("YUY2", W, H, MakeRuns("sync", {{W * H * 2, 0x10}}))});
	Script({cam});
	zub_source_t *source = Make("{\"video_device_id\": \"" + IdOf(cam) + "\"}");
	// Counted without any wait: an activation still pending on another thread would give 0 here.
	EXPECT_EQ(dshow_script::calls("Run"), 1);
	zub_data_t *settings = zub_source_get_settings(source);
	// The activation uses the key up, so a later update does not inherit a synchronous activation
	// it never asked for.
	EXPECT_FALSE(zub_data_has_user_value(settings, "synchronous_activate"));
	zub_data_release(settings);

	/* Inactive: an update posts nothing and the key stays for the next activation. */
	zub_source_release(source);
	sources.clear();
	zub_source_t *inactive =
	    Make("{\"video_device_id\": \"" + IdOf(cam) + "\", \"active\": false}");
	UpdateSync(inactive, "{\"flip_vertically\": true}");
	settings = zub_source_get_settings(inactive);
	EXPECT_TRUE(zub_data_has_user_value(settings, "synchronous_activate"));
	zub_data_release(settings);
	// The single run is still the one of the first source; creating and updating the inactive one
	// has added none.
	EXPECT_EQ(dshow_script::calls("Run"), 1);
}

TEST_F(SourceTest, TheActivateProcedureStopsAndStartsTheDevice)
{
	const Device cam =
	    Camera(kName, kPath, {CameraPin("YUY2", W, H, MakeRuns("proc", {{W * H * 2, 0x10}}))});
	Script({cam});
	zub_source_t *source = Make("{\"video_device_id\": \"" + IdOf(cam) + "\"}");
	ASSERT_FALSE(WaitFrames(source).empty());

	proc_handler_t *handler = zub_source_get_proc_handler(source);
	calldata_t cd = {};
	calldata_set_bool(&cd, "active", false);
	ASSERT_TRUE(proc_handler_call(handler, "activate", &cd));
	// The call may return before the device has stopped, hence the wait for the core to see the
	// video end.
	ASSERT_TRUE(wait_until([&] { return !source->async_active; }));
	// This reference is held across the later calls, and the same object is read again after the
	// restart. The procedure must therefore write "active" into the source's live settings.
	zub_data_t *settings = zub_source_get_settings(source);
	EXPECT_FALSE(zub_data_get_bool(settings, "active"));
	// Throws away pictures queued before the stop; otherwise the last wait could be met by one of
	// them without the device having started again.
	Drain(source);

	/* A missing parameter reads as false. */
	calldata_t empty = {};
	ASSERT_TRUE(proc_handler_call(handler, "activate", &empty));
	calldata_set_bool(&cd, "active", true);
	ASSERT_TRUE(proc_handler_call(handler, "activate", &cd));
	EXPECT_TRUE(zub_data_get_bool(settings, "active"));
	EXPECT_FALSE(WaitFrames(source).empty());
	zub_data_release(settings);
	calldata_free(&cd);
	calldata_free(&empty);
}

// Both rounds ask for the device to run only while shown. The active source must start on show and
// stop on hide, and the inactive one must do neither, which gives one run against none.
TEST_F(SourceTest, ShowAndHideRunTheDeviceOnlyWhenAskedAndActive)
{
	const Device cam =
	    Camera(kName, kPath, {CameraPin("YUY2", W, H, MakeRuns("show", {{W * H * 2, 0x10}}))});
	Script({cam});
	for (bool active : {true, false}) {
		SCOPED_TRACE(active ? "active" : "inactive");
		// The script is set once for both rounds, so the count of calls has to start afresh here.
		// With the run of the active round still in it, the check for 0 below would fail in the
		// inactive one.
		dshow_script::clear_failures();
		zub_source_t *source =
		    Make("{\"video_device_id\": \"" + IdOf(cam) +
			 "\", \"deactivate_when_not_showing\": true, \"active\": " +
			 (active ? "true" : "false") + "}");
		/* Not showing: the first activation waits for the show. */
		EXPECT_EQ(dshow_script::calls("Run"), 0);
		DShowInput *input = static_cast<DShowInput *>(source->context.data);
		// The callbacks are called directly with the source's own data, so no display has to exist
		// to make the core show or hide it.
		dshow_input_info.show(input);
		if (active) {
			EXPECT_TRUE(wait_until([] { return dshow_script::calls("Run") == 1; }));
			EXPECT_FALSE(WaitFrames(source).empty());
		}
		dshow_input_info.hide(input);
		if (active)
			EXPECT_TRUE(wait_until([&] { return !source->async_active; }));
		// In the inactive round there is no event to wait for; the pause gives a start posted by
		// mistake time to be counted.
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
		EXPECT_EQ(dshow_script::calls("Run"), active ? 1 : 0);
		zub_source_release(source);
		sources.clear();
	}
}

TEST_F(SourceTest, DestroyingWithPendingActionsOnlyShutsDown)
{
	const Device cam = Camera(
	    kName, kPath, {CameraPin("YUY2", W, H, MakeRuns("destroy", {{W * H * 2, 0x10}}))});
	Script({cam});
	zub_source_t *source = Make("{\"video_device_id\": \"" + IdOf(cam) + "\"}");
	DShowInput *input = static_cast<DShowInput *>(source->context.data);
	// Queues far more work than can be done before the release. If the shutdown waited its turn
	// behind it, the count would come near 201: these 200 and the run from the creation.
	for (int i = 0; i < 200; i++)
		input->PostAction(DeviceAction::Activate);
	zub_source_release(source);
	sources.clear();
	// The release only drops the reference and the destruction runs on this queue. Without the
	// wait the count could be read while the device thread is still taking actions.
	os_task_queue_wait(zub->destruction_task_thread);
	/* The queue was replaced by the shutdown: at most the few taken before it ran. */
	EXPECT_LT(dshow_script::calls("Run"), 50);
}

// Compares two refusals by the library. A refused format is noticed while the video is configured,
// so the source adds its own two warnings. A refused connection comes without any warning from the
// source, and the library's line is the sole trace. Neither may reach the run.
TEST_F(SourceTest, WhatTheLibraryRefusesClearsTheVideo)
{
	const Device cam = Camera(
	    kName, kPath, {CameraPin("YUY2", W, H, MakeRuns("refuse", {{W * H * 2, 0x10}}))});
	struct {
		const char *call;
		const char *line; /* the source's own line; null: only the library's */
	} cases[] = {
	    {"SetFormat", "cam: device.SetVideoConfig failed"},
	    {"Connect", nullptr},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.call);
		Script({cam});
		// Has to come before the new failure is set. If SetFormat still failed in the second
		// round, the source would stop there and log warnings that the Connect row expects to be
		// absent.
		dshow_script::clear_failures();
		dshow_script::fail(c.call, E_FAIL);
		log.clear();
		zub_source_t *source = Make("{\"video_device_id\": \"" + IdOf(cam) + "\"}");
		ASSERT_NE(source, nullptr);
		if (c.line) {
			EXPECT_EQ(log.count(LOG_WARNING, c.line), 1);
			EXPECT_EQ(log.count(LOG_WARNING, "cam: Video configuration failed"), 1);
		} else {
			EXPECT_EQ(CountPrefix(LOG_WARNING, "cam: "), 0);
		}
		EXPECT_GE(CountPrefix(LOG_ERROR, "DShow: ") + CountPrefix(LOG_WARNING, "DShow: "),
			  1);
		EXPECT_EQ(dshow_script::calls("Run"), 0);
		EXPECT_TRUE(Drain(source).empty());
		zub_source_release(source);
		sources.clear();
	}
}

/* A device thread that cannot be started ends the creation with its reason.  The process
 * is given address space for small allocations but not for a thread's stack, in a child
 * of its own: no other thread runs there and no stack of an ended thread is kept for
 * reuse. */
TEST(SourceCreation, AThreadThatCannotStartEndsTheCreation)
{
	// In this style the child starts the test program anew instead of continuing a fork of this
	// process, which may have threads by now. The child's exit code tells the outcomes apart: 0
	// for the expected reason, 1 for any other result, 2 when its memory size could not be read.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(
	    {
		    zub_data_t *settings = zub_data_create();
		    long pages = 0;
		    FILE *statm = fopen("/proc/self/statm", "r");
		    if (!statm || fscanf(statm, "%ld", &pages) != 1)
			    exit(2);
		    fclose(statm);
		    struct rlimit old_limit;
		    getrlimit(RLIMIT_AS, &old_limit);
		    struct rlimit limit = old_limit;
		    limit.rlim_cur = (rlim_t)pages * (rlim_t)sysconf(_SC_PAGESIZE) + (1u << 20);
		    setrlimit(RLIMIT_AS, &limit);
		    std::string reason = "created";
		    try {
			    // The limit is the present size plus 1 MiB: with 10,000 pages of 4096 bytes that
			    // is 40,960,000 + 1,048,576 bytes. When the constructor throws, the language frees
			    // the object's memory and the delete is not reached. When it succeeds, the object
			    // is destroyed again and the reason stays "created", which fails the test.
			    delete new DShowInput(nullptr, settings);
		    } catch (const std::runtime_error &e) {
			    // Copied because the text belongs to the exception, which is gone after the
			    // handler, while the reason is printed once the limit has been lifted.
			    reason = e.what();
		    }
		    setrlimit(RLIMIT_AS, &old_limit);
		    zub_data_release(settings);
		    fprintf(stderr, "%s\n", reason.c_str());
		    exit(reason == "Failed to create thread" ? 0 : 1);
	    },
	    ::testing::ExitedWithCode(0), "Failed to create thread");
}

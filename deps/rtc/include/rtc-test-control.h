/* The RTC SDK stand-in's test interface: scripted remote users and events, failures, and
 * what the engines were told.  Any thread; events are queued to the engine's own event
 * thread like real ones.
 *
 * Failures: TAVI_RTC_FAIL (read at each engine creation) or rtc_test_set_fail, a comma
 * list of "create" (createAgoraRtcEngine answers null), "initialize" (initialize answers
 * -1), "join" (joinChannel answers -5), "params" (no parameter interface), "media" (no
 * media engine). */
#pragma once

#include "rtc-sdk.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rtc_test
{

/* Replaces the failures of later calls (the same words as TAVI_RTC_FAIL; empty: none). */
void set_fail(const std::string &words);

/* Engines created and not yet fully released. */
int live_engines();
/* Waits (bounded by timeout_ms) until no engine lives; false on timeout. */
bool wait_no_engines(int timeout_ms = 5000);

/* A scripted remote user joins the channel: every engine in it gets onUserJoined, and
 * engines joining later see the user as well.  Remote users are composed in the relay
 * as a colour made from their uid. */
void add_remote_user(const std::string &channel, agora::rtc::uid_t uid);
/* The user leaves: onUserOffline (uid, reason) in every engine of the channel. */
void remove_remote_user(const std::string &channel, agora::rtc::uid_t uid, int reason = 0);

/* Events on one engine's event thread. */
void emit_error(agora::rtc::IRtcEngine *engine, int code, const std::string &message);
void emit_warning(agora::rtc::IRtcEngine *engine, int code, const std::string &message);
void emit_connection_lost(agora::rtc::IRtcEngine *engine);
void emit_connection_interrupted(agora::rtc::IRtcEngine *engine);
void emit_request_token(agora::rtc::IRtcEngine *engine);
void emit_token_will_expire(agora::rtc::IRtcEngine *engine, const std::string &token);
/* The statistics report now (besides the one every 2 s while joined). */
void emit_stats(agora::rtc::IRtcEngine *engine);
/* Waits until every event queued so far on the engine has been handled. */
bool drain_events(agora::rtc::IRtcEngine *engine, int timeout_ms = 5000);

/* Every private-parameter call of the engine, oldest first: "setBool KEY true",
 * "setInt KEY N", "setString KEY VALUE", "setObject KEY VALUE", "setParameters TEXT". */
std::vector<std::string> parameter_calls(agora::rtc::IRtcEngine *engine);
/* Every audio-device call: "setRecordingDevice ID", "setPlaybackDevice ID". */
std::vector<std::string> audio_device_calls(agora::rtc::IRtcEngine *engine);
/* Every engine call with its values, e.g. "joinChannel CHANNEL UID INFO",
 * "renewToken TOKEN", "setVideoEncoderConfiguration 640x360 24 ...". */
std::vector<std::string> engine_calls(agora::rtc::IRtcEngine *engine);

/* The engine calls of the engine released last, taken at its release (the engine itself
 * may be gone by the time a test asks). */
std::vector<std::string> last_released_calls();

/* The live transcoding the engine holds (from its last setLiveTranscoding). */
struct TranscodingRecord {
	agora::rtc::LiveTranscoding values; /* its pointers are null */
	std::vector<agora::rtc::TranscodingUser> users;
	std::string extra_info;
};
TranscodingRecord live_transcoding(agora::rtc::IRtcEngine *engine);

/* The last camera frame the video-frame observer filled (I420, width × height × 3 / 2
 * bytes), and how many frames it was asked for and gave. */
struct CaptureRecord {
	int width = 0, height = 0;
	std::vector<uint8_t> i420;
	int asked = 0, filled = 0;
};
CaptureRecord last_capture(agora::rtc::IRtcEngine *engine);

/* The external frames the media engine took with pushVideoFrame: how many, and the last
 * one's stride, height, time stamp and bytes (stride × height × 3 / 2). */
struct PushedRecord {
	int count = 0;
	int stride = 0, height = 0;
	long long timestamp = 0;
	std::vector<uint8_t> i420;
};
PushedRecord pushed_frames(agora::rtc::IRtcEngine *engine);

/* The metadata the engine received from others in its channel, oldest first. */
std::vector<std::string> received_metadata(agora::rtc::IRtcEngine *engine);

/* The relay's tally: frames encoded and bytes written to the RTMP server. */
struct RelayRecord {
	std::string url;
	int frames = 0;
	uint64_t bytes = 0;
	bool publishing = false;
};
std::vector<RelayRecord> relays(agora::rtc::IRtcEngine *engine);

/* The 16-byte identifier of the relay's extra-info SEI unit (user data unregistered). */
const uint8_t *extra_info_sei_uuid();

/* The colour (0xRRGGBB) the relay fills a remote user's region with. */
uint32_t remote_user_colour(agora::rtc::uid_t uid);

} // namespace rtc_test

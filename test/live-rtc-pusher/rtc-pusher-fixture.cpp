/* The RTC pusher tests' recording owner, posted records, frames and fixture. */
#include "rtc-pusher-fixture.h"

#include "link-seat-table.h"
#include "publisher-log.h"

#include <chrono>
#include <cstdlib>

namespace
{

// The comma depends on what is already in out, not on the position: {"7", ""} gives "7,", while
// {"", "7"} gives plain "7".
std::string Join(std::initializer_list<std::string> parts)
{
	std::string out;
	for (const std::string &p : parts)
		out += (out.empty() ? "" : ",") + p;
	return out;
}

} // namespace

void RecordingOwner::add(const std::string &event)
{
	// Reports may come from an engine thread while the test waits, so the list changes under the
	// mutex and the waiters in wait_for are woken to look again.
	std::lock_guard<std::mutex> lock(mutex_);
	events_.push_back(event);
	changed_.notify_all();
}

std::vector<std::string> RecordingOwner::events() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	// The caller gets a copy made under the lock and can walk it while further reports arrive.
	return events_;
}

bool RecordingOwner::wait_for(const std::string &event, int timeout_ms) const
{
	std::unique_lock<std::mutex> lock(mutex_);
	// The predicate searches the whole list before any waiting, so a report that came before the
	// call answers at once. Nothing is removed: an identical later report cannot be told from the
	// first one.
	return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
		for (const std::string &e : events_)
			if (e == event)
				return true;
		return false;
	});
}

bool RecordingOwner::has(const std::string &event) const
{
	// With a zero timeout this is a look at the list as it stands, for reports already known to
	// have been made.
	return wait_for(event, 0);
}

void RecordingOwner::onFirstRemoteVideoDecoded(uint32_t uid, int width, int height, int elapsed)
{
	add("onFirstRemoteVideoDecoded(" +
	    Join({std::to_string(uid), std::to_string(width), std::to_string(height),
		  std::to_string(elapsed)}) +
	    ")");
}

void RecordingOwner::onLocalJoinChannel(std::string channel, uint32_t uid, int type)
{
	add("onLocalJoinChannel(" + Join({channel, std::to_string(uid), std::to_string(type)}) +
	    ")");
}

void RecordingOwner::onLocalLeaveChannel(int a, int b, int type)
{
	add("onLocalLeaveChannel(" +
	    Join({std::to_string(a), std::to_string(b), std::to_string(type)}) + ")");
}

void RecordingOwner::onMemberJoinChannel(std::string channel, uint32_t uid, TXLivePushType type)
{
	add("onMemberJoinChannel(" +
	    Join({channel, std::to_string(uid), std::to_string((int)type)}) + ")");
}

void RecordingOwner::onMemberLeaveChannel(uint32_t uid, int reason, int type)
{
	add("onMemberLeaveChannel(" +
	    Join({std::to_string(uid), std::to_string(reason), std::to_string(type)}) + ")");
}

void RecordingOwner::onVideoChannelAdded(uint32_t uid, int elapsed)
{
	add("onVideoChannelAdded(" + Join({std::to_string(uid), std::to_string(elapsed)}) + ")");
}

bool RecordingOwner::onAudioFrame(int *samples, int *bytes, int *channels, int *rate, void *)
{
	add("onAudioFrame(" +
	    Join({std::to_string(*samples), std::to_string(*bytes), std::to_string(*channels),
		  std::to_string(*rate)}) +
	    ")");
	// AgoraPusher answers true when it has no owner, so false here lets a test see that the
	// owner's answer is passed on.
	return false;
}

void RecordingOwner::onTokenPrivilegeWillExpire(std::string token)
{
	add("onTokenPrivilegeWillExpire(" + token + ")");
}

void RecordingOwner::onStreamPublished(const char *url, int error)
{
	// A null text is written as "(null)", because a std::string must not be built from a null
	// pointer.
	add("onStreamPublished(" + Join({url ? url : "(null)", std::to_string(error)}) + ")");
}

void RecordingOwner::onError(int err, const char *message)
{
	add("onError(" + Join({std::to_string(err), message ? message : "(null)"}) + ")");
}

PostedRecords::PostedRecords()
{
	SetPublisherLogPostObserver(observe, this);
}

PostedRecords::~PostedRecords()
{
	// The observer holds a plain pointer to this object, so it is taken away before the members
	// go.
	SetPublisherLogPostObserver(nullptr, nullptr);
}

void PostedRecords::observe(const char *type, const std::string &, const std::string &sign,
			    void *param)
{
	// A static function has no object of its own; param is the pointer the constructor registered.
	auto *self = static_cast<PostedRecords *>(param);
	std::lock_guard<std::mutex> lock(self->mutex_);
	self->records_.emplace_back(type, sign);
	self->changed_.notify_all();
}

std::vector<std::pair<std::string, std::string>> PostedRecords::records() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return records_;
}

std::string PostedRecords::wait_for(const std::string &type, int timeout_ms) const
{
	std::unique_lock<std::mutex> lock(mutex_);
	std::string found;
	changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
		for (const auto &r : records_)
			if (r.first == type) {
				// The text is copied while the lock is held, and the first record of the type
				// wins. On a timeout found stays empty, so a record with an empty sign text would
				// look like none.
				found = r.second;
				return true;
			}
		return false;
	});
	return found;
}

StudioFrame::StudioFrame(int luma_line, int height_, uint8_t seed) : height(height_)
{
	// In the body height is the member, already set from height_. For 1280×720 the planes take
	// 921600, 230400 and 230400 bytes.
	y.resize((size_t)luma_line * height);
	u.resize((size_t)luma_line / 2 * height / 2);
	v.resize(u.size());
	// Each luma row has one value, the seed plus the row number modulo 256: with seed 70, row 0 is
	// 70 and row 186 is 0. Different seeds therefore give pictures that memcmp tells apart.
	for (size_t i = 0; i < y.size(); i++)
		y[i] = (uint8_t)(seed + i / (size_t)luma_line);
	for (size_t i = 0; i < u.size(); i++) {
		u[i] = (uint8_t)(seed + 1 + i % 7);
		v[i] = (uint8_t)(seed + 2 + i % 5);
	}
	// The pointers lead into this object's own vectors, so a copied StudioFrame would still point
	// at the planes of the first one.
	data.data[0] = y.data();
	data.data[1] = u.data();
	data.data[2] = v.data();
	data.linesize[0] = (uint32_t)luma_line;
	data.linesize[1] = data.linesize[2] = (uint32_t)luma_line / 2;
}

PusherParams TestParams(const std::string &server, const std::string &key)
{
	PusherParams p;
	p.encrypId = "12345";
	p.roomid = "9001";
	p.provider = 3;
	p.businessType = 117;
	p.channelName = "b10-room";
	p.dynamicKey = "dyn-key-secret";
	p.videoEnabled = true;
	p.recordingDeviceId = "mic-1";
	p.playbackDeviceId = "speaker-1";
	p.pushServer = server;
	p.pushKey = key;
	p.encodeParam.FPS = 25;
	p.encodeParam.EncodeWidth = 1280;
	p.encodeParam.EncodeHeight = 720;
	p.encodeParam.VideoBitRate = 1800;
	// Copied once the encode values are set; a test that changes transcodeParam afterwards leaves
	// encodeParam alone.
	p.transcodeParam = p.encodeParam;
	return p;
}

void RtcPusherTest::SetUp()
{
	CoHostTest::SetUp();
	// Settings left in the process by an earlier test would change which application id is used or
	// make a start fail.
	unsetenv("TAVI_RTC_FAIL");
	unsetenv("TAVI_RTC_APP_ID");
	ASSERT_EQ(LinkSeatTable::Init(), 0);
	LinkSeatTable::Clear();
	script("/m/zubpage/connSuccess", "{\"ec\":0,\"data\":{}}");
	script("/m/zubpage/close", "{\"ec\":0,\"data\":{}}");
}

void RtcPusherTest::TearDown()
{
	// The pushers are locals of the test body and are gone by now; their engines must be too
	// before the base fixture is taken down.
	EXPECT_TRUE(rtc_test::wait_no_engines());
	unsetenv("TAVI_RTC_FAIL");
	CoHostTest::TearDown();
}

void RtcPusherTest::StartJoined(AgoraPusher &pusher, const PusherParams &params)
{
	ASSERT_GE(pusher.Start(params), 0);
	// The pusher must have been built with the fixture's owner, or this wait runs out. A failed
	// assertion returns from this helper, not from the test that called it.
	ASSERT_TRUE(owner.wait_for("onLocalJoinChannel(" + params.channelName + "," +
				   params.encrypId + ",1)"));
}

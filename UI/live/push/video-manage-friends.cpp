/* The six-seat co-host layout of link mode 6: seats, live transcoding, relay, seat
 * windows, studio frames and the end-of-link reports. */
#include "video-manage-friends.h"

#include "agora-object.h"
#include "chat-room-manager.h"
#include "relay-layout-builder.h"
#include "string-format.h"
#include "text-helpers.h"
#include "user-voice-call.h"
#include "video-frame-queue.h"

#include "media-io/video-io.h"
#include "util/base.h"

#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Keeps the map of seats to co-host uids and turns it into three things: the engine's transcoding
// users, the relay layout text and the remote video windows. A seat change or a channel join goes
// through UpdateTranscoding, which rebuilds the layout from the current map. The map is guarded by
// seat_lock_, the mode, publish URL and receiver by settings_lock_. Values are copied out under a
// lock and used after it is released, because calls to the receiver may run slots at once or
// block. Studio frames take a separate path through PushVideoFrame into VideoFrameQueue.
const SeatTile kSeatTiles[6] = {
    {0, 156, 177, 203, 0, 0.2157, 0.335228, 0.2125},
    {177, 156, 177, 203, 0.335228, 0.2157, 0.335228, 0.2125},
    {354, 156, 174, 203, 0.670455, 0.2157, 0.329546, 0.2125},
    {0, 360, 177, 203, 0, 0.4282, 0.335228, 0.2125},
    {177, 360, 177, 203, 0.335228, 0.4282, 0.335228, 0.2125},
    {354, 360, 174, 203, 0.670455, 0.4282, 0.329546, 0.2125},
};
// The horizontal fractions follow from the 528 pixel canvas width: 12 / 528 is about 0.0228 and
// 138 / 528 about 0.2614. A change to x or width needs the matching change in fx or fw.
const SeatTile kHostTile = {12, 0, 138, 141, 0.0228, 0.0532, 0.2614, 0.1469};

namespace
{

bool seat_in_use(int32_t seat)
{
	return seat >= 1 && seat <= 6;
}

// Null while there is no CAgoraObject, so each caller tests the result before using it.
agora::rtc::IRtcEngine *master_engine()
{
	CAgoraObject *object = CAgoraObject::PeekAgoraObject();
	return object ? object->GetEngine() : nullptr;
}

/* Copies rows of width bytes from a plane of any line size into a packed plane. */
void copy_plane(uint8_t *to, const uint8_t *from, uint32_t line_size, int width, int rows)
{
	// The source advances by line_size and the target by width, which drops the padding: with
	// width 1920 and line size 1984, row 1 is read at byte 1984 and written at byte 1920.
	for (int row = 0; row < rows; row++)
		memcpy(to + (size_t)row * width, from + (size_t)row * line_size, (size_t)width);
}

} // namespace

// The id is handed to the layout builder once, when the singleton is made, while TranscodingUsers
// reads it again on each call.
CVideoManageFriends::CVideoManageFriends()
{
	RelayLayoutBuilder::Instance().SetMid(
	    chatRoomManager::get_instance().GetEncrypId().c_str());
}

void CVideoManageFriends::SetLinkMode(int mode, const std::string &publish_url, QObject *receiver)
{
	// One lock covers all three fields, so OnJoinChannel cannot pair the URL of one call with the
	// receiver of another.
	std::lock_guard<std::mutex> lock(settings_lock_);
	link_mode_ = mode;
	publish_url_ = publish_url;
	receiver_ = receiver;
}

int CVideoManageFriends::link_mode() const
{
	std::lock_guard<std::mutex> lock(settings_lock_);
	return link_mode_;
}

// Takes settings_lock_ through link_mode(). The mutex is not recursive, so this must not be called
// with that lock held.
bool CVideoManageFriends::active() const
{
	return link_mode() == 6;
}

namespace
{

/* Invokes a slot of the receiver; queued when called from another thread. */
template <class... Args> void notify(QObject *receiver, const char *slot, Args... args)
{
	if (receiver)
		QMetaObject::invokeMethod(receiver, slot, Qt::AutoConnection, args...);
}

} // namespace

int CVideoManageFriends::UpdateSeat(uint32_t uid, int flag, int seat)
{
	if (!active())
		return 0;
	QObject *receiver;
	{
		std::lock_guard<std::mutex> lock(settings_lock_);
		receiver = receiver_.data();
	}
	bool freed = false;
	{
		std::lock_guard<std::mutex> lock(seat_lock_);
		// Freeing a seat nobody holds leaves freed false, so the receiver hears nothing, though
		// the transcoding is still set again. A uid put on a held seat replaces the earlier one
		// without a notice.
		if (flag == 1)
			freed = seats_.erase(seat) > 0;
		else
			seats_[seat] = uid;
	}
	/* Outside the lock: on the receiver's own thread the slot runs at once. */
	if (freed)
		notify(receiver, "onUserOffLine", Q_ARG(int, seat - 1));
	UpdateTranscoding();
	return 0;
}

std::map<int32_t, uint32_t> CVideoManageFriends::Seats()
{
	std::lock_guard<std::mutex> lock(seat_lock_);
	return seats_;
}

// The vector has one entry per seat in the map plus one for the host. With seats 2 and 5 held it
// has three: seat 2 at (177, 156), seat 5 at (177, 360) and the host at (12, 0).
std::vector<agora::rtc::TranscodingUser> CVideoManageFriends::TranscodingUsers()
{
	std::lock_guard<std::mutex> lock(seat_lock_);
	std::vector<agora::rtc::TranscodingUser> users(seats_.size() + 1);
	for (agora::rtc::TranscodingUser &user : users) {
		user.uid = 0;
		user.zOrder = 0;
		user.alpha = 1.0;
		user.audioChannel = 0;
	}
	size_t next = 0;
	auto fill = [&](uint32_t uid, const SeatTile &tile) {
		agora::rtc::TranscodingUser &user = users[next++];
		user.uid = uid;
		user.x = tile.x;
		user.y = tile.y;
		user.width = tile.width;
		user.height = tile.height;
		user.zOrder = 100;
	};
	for (const auto &seat : seats_)
		if (seat_in_use(seat.first))
			fill(seat.second, kSeatTiles[seat.first - 1]);
	// The host's uid is the encrypted id read as a decimal number; a text that does not start with
	// one gives 0.
	fill((uint32_t)atol(chatRoomManager::get_instance().GetEncrypId().c_str()), kHostTile);
	return users;
}

// Must be called without seat_lock_, since TranscodingUsers and BindRemoteWindows take it
// themselves. The windows are bound before the engine is tested, so the receiver is asked for them
// even when there is no engine to configure.
void CVideoManageFriends::UpdateTranscoding()
{
	if (!active())
		return;
	std::string extra_info;
	RelayLayoutBuilder::Instance().Build(extra_info);
	std::vector<agora::rtc::TranscodingUser> users = TranscodingUsers();
	BindRemoteWindows();
	agora::rtc::IRtcEngine *engine = master_engine();
	if (!engine)
		return;
	// The transcoding structure holds plain pointers to this string, the image, the users and
	// extra_info. All of them are locals that must stay alive and unchanged until
	// setLiveTranscoding returns.
	const std::string background = ImageHostBaseUrl() + kBackgroundPath;
	agora::rtc::RtcImage image;
	image.url = background.c_str();
	image.x = 0;
	image.y = 0;
	image.width = kCanvasWidth;
	image.height = kCanvasHeight;
	agora::rtc::LiveTranscoding t;
	t.width = kCanvasWidth;
	t.height = kCanvasHeight;
	t.videoBitrate = 1000;
	t.videoFramerate = 30;
	t.lowLatency = false;
	t.videoGop = 30;
	t.videoCodecProfile = 100;
	t.backgroundColor = 0;
	t.videoCodecType = 1;
	t.userCount = (unsigned int)users.size();
	t.transcodingUsers = users.data();
	t.transcodingExtraInfo = extra_info.c_str();
	t.metadata = nullptr;
	t.watermark = nullptr;
	t.backgroundImage = &image;
	t.audioSampleRate = 48000;
	t.audioBitrate = 48;
	t.audioChannels = 2;
	t.audioCodecProfile = 0;
	t.advancedFeatures = nullptr;
	t.advancedFeatureCount = 0;
	engine->setLiveTranscoding(t);
}

int CVideoManageFriends::BindRemoteWindows()
{
	if (!active())
		return 0;
	QObject *receiver;
	{
		std::lock_guard<std::mutex> lock(settings_lock_);
		receiver = receiver_.data();
	}
	/* The interface thread may be waiting for the seat lock: ask it without holding. */
	const std::map<int32_t, uint32_t> seats = Seats();
	agora::rtc::IRtcEngine *engine = master_engine();
	for (const auto &seat : seats) {
		// Starts null for each seat, so without a receiver, or when the slot cannot be invoked,
		// the seat is skipped and does not inherit the previous seat's window.
		void *view = nullptr;
		if (receiver) {
			/* A blocking queued call to one's own thread would never return. */
			const Qt::ConnectionType type =
			    QThread::currentThread() == receiver->thread()
				? Qt::DirectConnection
				: Qt::BlockingQueuedConnection;
			QMetaObject::invokeMethod(
			    receiver, "onWindowHandle", type, Q_RETURN_ARG(void *, view),
			    Q_ARG(int, seat.first - 1), Q_ARG(unsigned int, seat.second));
		}
		if (!view || !engine)
			continue;
		agora::rtc::VideoCanvas canvas;
		canvas.view = view;
		canvas.renderMode = 2;
		canvas.uid = seat.second;
		canvas.mirrorMode = 0;
		engine->setupRemoteVideo(canvas);
	}
	return 1;
}

void CVideoManageFriends::OnJoinChannel(const char *, uint32_t uid)
{
	if (!active())
		return;
	QObject *receiver;
	std::string url;
	{
		std::lock_guard<std::mutex> lock(settings_lock_);
		receiver = receiver_.data();
		url = publish_url_;
	}
	notify(receiver, "onJoinedChannel", Q_ARG(int, (int)uid));
	UpdateTranscoding();
	agora::rtc::IRtcEngine *engine = master_engine();
	// The second argument asks for the transcoded stream, so the layout is set by
	// UpdateTranscoding before the relay starts.
	if (!url.empty() && engine)
		engine->addPublishStreamUrl(url.c_str(), true);
}

void CVideoManageFriends::OnLeaveChannel()
{
	if (!active())
		return;
	QObject *receiver;
	{
		std::lock_guard<std::mutex> lock(settings_lock_);
		receiver = receiver_.data();
	}
	// All six indexes are sent without looking at the map, so seats that were already empty are
	// reported too. The seat lock is taken only afterwards, which leaves a slot that runs at once
	// free to call Seats().
	for (int index = 0; index < 6; index++)
		notify(receiver, "onUserOffLine", Q_ARG(int, index));
	std::lock_guard<std::mutex> lock(seat_lock_);
	seats_.clear();
}

// Uses the mode and URL stored at this moment, so it has to run before SetLinkMode changes either;
// otherwise the URL given to the engine on joining is not the one removed.
void CVideoManageFriends::StopChannelStream()
{
	if (!active())
		return;
	std::string url;
	{
		std::lock_guard<std::mutex> lock(settings_lock_);
		url = publish_url_;
	}
	agora::rtc::IRtcEngine *engine = master_engine();
	if (!url.empty() && engine)
		engine->removePublishStreamUrl(url.c_str());
}

void CVideoManageFriends::cleanEvent()
{
	if (!active())
		return;
	/* The reports block for the network: the seat lock is not held meanwhile. */
	const std::map<int32_t, uint32_t> seats = Seats();
	CUserVoiceCall *call = CUserVoiceCall::GetInstance();
	for (const auto &seat : seats) {
		const std::string id = string_format("%u", seat.second);
		// A fresh record for each seat keeps one co-host's id out of the next one's reports. The
		// first call fills in toId, which both following reports send.
		XorPeerRecord peer;
		call->SendVideoCallInfo("/ext/report/getXorTaviid", id, std::string(), 0, "encrypt",
					&peer);
		const std::string room = chatRoomManager::get_instance().GetRoomId();
		std::string error;
		call->ReportVideoCallUser("/m/zubpage/orderSlaveOut", room, peer.toId, 0, error,
					  nullptr, 0);
		if (call->ReportVideoCallUser("/m/zubpage/close", room, peer.toId, 0, error,
					      nullptr, 0) != 0)
			blog(LOG_ERROR, "CVideoManageFriends::cleanEvent:%s", error.c_str());
	}
}

void CVideoManageFriends::PushVideoFrame(int width, int height, const struct video_data *frame)
{
	if (!active() || !frame || width <= 0 || height <= 0 || !frame->data[0] ||
	    !frame->data[1] || !frame->data[2])
		return;
	// I420 is a full luma plane followed by two quarter-size chroma planes. For 1920x1080 luma is
	// 2073600 and size 3110400; the second plane starts at 2073600 and the third at luma * 5 / 4 =
	// 2592000.
	const size_t luma = (size_t)width * height;
	const size_t size = luma * 3 / 2;
	if (size > VideoFrameQueue::kBufferSize)
		return;
	const int cw = width / 2, ch = height / 2;
	/* A plane whose line size is shorter than its width is not a whole picture. */
	if (frame->linesize[0] < (uint32_t)width || frame->linesize[1] < (uint32_t)cw ||
	    frame->linesize[2] < (uint32_t)cw)
		return;
	// The buffer grows but never shrinks, so it can be longer than the frame; the fill and the
	// push therefore use size and not frame_.size().
	if (frame_.size() < size)
		frame_.resize(size);
	// With an odd width or height the halved chroma planes do not fill their share. At 4x3 each
	// has 2 bytes in a space of 3, and the zeroing keeps bytes of an earlier frame out of the gap.
	std::fill_n(frame_.begin(), size, 0);
	VideoFrameQueue *queue = VideoFrameQueue::Instance();
	queue->SetFormat(width, height);
	copy_plane(frame_.data(), frame->data[0], frame->linesize[0], width, height);
	copy_plane(frame_.data() + luma, frame->data[1], frame->linesize[1], cw, ch);
	copy_plane(frame_.data() + luma * 5 / 4, frame->data[2], frame->linesize[2], cw, ch);
	queue->Push(frame_.data(), size);
}

// The text ends with a comma after the closing brace, so another member has to follow it.
int CVideoManageFriends::AppendInfo(std::string *text, uint32_t mid)
{
	if (!text)
		return -1;
	*text += string_format("\"info\":{\"inv\":\"%lld\",",
			       (long long)RelayLayoutBuilder::Instance().Now());
	*text += "\"ctyp\":6,\"mfuid\" : [";
	*text += string_format(
	    "{\"h\":%06f, \"id\":\"%u\", \"w\":%06f, \"x\":%06f, \"y\":%06f, \"z\":1}",
	    kHostTile.fh, mid, kHostTile.fw, kHostTile.fx, kHostTile.fy);
	std::lock_guard<std::mutex> lock(seat_lock_);
	// Each of the six seats gives one entry, in order. A held seat has only its uid, while an
	// empty one has the id "none" and its region.
	for (int32_t seat = 1; seat <= 6; seat++) {
		// Seat 3 reads entry [2], whose 354 + 174 reaches the right edge at 528; that column is 3
		// pixels narrower than the others.
		const SeatTile &tile = kSeatTiles[seat - 1];
		auto it = seats_.find(seat);
		*text += ",";
		if (it != seats_.end())
			*text += string_format("{\"id\":\"%u\"}", it->second);
		else
			*text += string_format("{\"h\":%06f, \"id\":\"%s\", \"w\":%06f, "
					       "\"x\":%06f, \"y\":%06f}",
					       tile.fh, "none", tile.fw, tile.fx, tile.fy);
	}
	*text += "]},";
	return 0;
}

int CVideoManageFriends::AppendConf(std::string *text, uint32_t mid)
{
	if (!text)
		return -1;
	// One format serves host and seats. The host fills the whole canvas, 1.0 by 1.0 at the origin,
	// with z 1, and the seats follow with z 2.
	const char *entry = "{\"alpha\": 1,\"h\":%06f, \"id\":\"%u\",\"renderMode\": \"crop\", "
			    "\"w\":%06f, \"x\":%06f,\"y\":%06f,\"z\":%d}";
	*text += string_format(entry, 1.0, mid, 1.0, 0.0, 0.0, 1);
	std::lock_guard<std::mutex> lock(seat_lock_);
	for (const auto &seat : seats_) {
		// UpdateSeat stores any seat number, so this test keeps the index into the six tiles
		// within range.
		if (!seat_in_use(seat.first))
			continue;
		const SeatTile &tile = kSeatTiles[seat.first - 1];
		*text += ",";
		*text += string_format(entry, tile.fh, seat.second, tile.fw, tile.fx, tile.fy, 2);
	}
	return 0;
}

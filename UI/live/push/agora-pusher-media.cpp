// AgoraPusher's media: the studio frames and their push worker, the relay's live
// transcoding from a layout, the private audio parameters, remote video and the key
// renewal.
#include "agora-pusher.h"

#include "agora-params.h"
#include "body-redact.h"
#include "tavi-message-box.h"
#include "thread-pool.h"

#include <media-io/video-format.h>
#include "util/base.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace
{

constexpr int kPushLogLevel = LOG_INFO;

// Scales 0 to 100 onto 0 to 400 and clamps the rest: 30 gives 120, 150 gives 400 and -5 gives 0.
int Volume4(int volume)
{
	return std::clamp(volume * 4, 0, 400);
}

/* The region's uid text, a signed decimal of the 32-bit user id. */
agora::rtc::uid_t RegionUid(const std::string &text)
{
	// Parsing in 64 bits and then keeping the low 32 lets both spellings of an id meet:
	// "-1294967296" and "3000000000" give the uid 3000000000. Text without a leading number gives
	// 0.
	return (agora::rtc::uid_t)(uint32_t)strtoll(text.c_str(), nullptr, 10);
}

} // namespace

// Only copies the frame; PushLoop sends the buffer at its own pace. A newer frame overwrites an
// unsent one, and without a new frame the last one is sent again.
void AgoraPusher::PushVideoFrame(const struct video_data *frame, int height)
{
	if (!frame || height <= 0 || !in_channel_ || !engine_)
		return;
	const uint32_t luma = frame->linesize[0], chroma = frame->linesize[1];
	std::lock_guard<std::mutex> lock(frame_mutex_);
	if (frames_closed_)
		return;
	/* A taller frame with the same line sizes needs a larger buffer too. */
	const size_t luma_bytes = (size_t)height * luma;
	const size_t chroma_bytes = (size_t)height * chroma / 2;
	// With line sizes 1280 and 640 at height 720, luma takes 921600 bytes and each chroma plane
	// 230400, so both sums give 1382400. Wider chroma lines, such as 768, make the second sum
	// larger, and the copies below need that room.
	const size_t size = std::max(luma_bytes * 3 / 2, luma_bytes + 2 * chroma_bytes);
	if (luma != luma_line_ || chroma != chroma_line_ || height != frame_height_ ||
	    frame_buffer_.empty()) {
		frame_buffer_.assign(size, 0);
		luma_line_ = luma;
		chroma_line_ = chroma;
		frame_height_ = height;
	}
	memcpy(frame_buffer_.data(), frame->data[0], luma_bytes);
	memcpy(frame_buffer_.data() + luma_bytes, frame->data[1], chroma_bytes);
	memcpy(frame_buffer_.data() + luma_bytes + chroma_bytes, frame->data[2], chroma_bytes);
	// The worker starts only after the first frame is in the buffer, so PushLoop has no empty
	// buffer to send. Its task holds this, so the pusher has to outlive the loop.
	if (!worker_) {
		worker_ = std::make_unique<ThreadPool>(1);
		worker_->enqueue([this] { PushLoop(); });
	}
}

void AgoraPusher::PushLoop()
{
	using Clock = std::chrono::steady_clock;
	// Read once, so a later change of push_interval_ns_ does not reach a running loop. It has to
	// be above zero because the late branch divides by it.
	const std::chrono::nanoseconds interval(push_interval_ns_);
	const Clock::time_point first = Clock::now();
	Clock::time_point tick = first;
	std::unique_lock<std::mutex> stop_lock(stop_mutex_);
	while (!stop_) {
		// Released during the push, so a thread that wants to set stop_ does not wait for the
		// engine.
		stop_lock.unlock();
		if (agora::media::IMediaEngine *media = AgoraMediaEngine(engine_)) {
			{
				// Held through pushVideoFrame because the frame points straight into
				// frame_buffer_, which PushVideoFrame may overwrite or reallocate.
				std::lock_guard<std::mutex> lock(frame_mutex_);
				video_frame_.buffer = frame_buffer_.data();
				video_frame_.stride = (int)luma_line_;
				video_frame_.height = frame_height_;
				// Taken from the planned tick and not the actual time, so a late wake-up does not
				// disturb the spacing: an interval of 41666666 ns gives 0, 41, 83.
				video_frame_.timestamp =
				    std::chrono::duration_cast<std::chrono::milliseconds>(tick - first)
					.count();
				media->pushVideoFrame(&video_frame_);
			}
			media->release();
		}
		const Clock::time_point previous = tick;
		tick = previous + interval;
		const Clock::time_point now = Clock::now();
		if (now >= tick) {
			/* Late: keep to the grid of whole intervals rather than catching up. */
			const auto behind = std::max<Clock::duration>(interval, now - previous);
			// With a 40 ms interval, previous at 100 and now at 190, 90 / 40 gives 2 whole steps
			// and tick becomes 180. The round for 140 is skipped and the one for 180 starts at
			// once.
			tick = previous + interval * (behind / interval);
		}
		stop_lock.lock();
		// The predicate keeps a spurious wake-up from pushing early, and a notified stop ends the
		// wait before the tick.
		stop_wake_.wait_until(stop_lock, tick, [this] { return stop_; });
	}
}

int AgoraPusher::SetTranscodeLayout(const TranscodeLayout &layout)
{
	const int W = layout.width, H = layout.height;
	const EncodeParam &relay = params_.transcodeParam;
	agora::rtc::LiveTranscoding t;
	t.width = W;
	t.height = H;
	t.videoBitrate = relay.VideoBitRate;
	t.videoFramerate = relay.FPS;
	t.lowLatency = false;
	// The GOP counts frames, so using the frame rate gives one key frame a second.
	t.videoGop = relay.FPS;
	t.videoCodecProfile = 100;
	t.backgroundColor = 0;
	t.videoCodecType = 1;
	// t only borrows this text and the users array below, so both have to stay unchanged until
	// setLiveTranscoding returns.
	t.transcodingExtraInfo = layout.extraInfo.c_str();
	t.metadata = nullptr;
	t.watermark = nullptr;
	t.backgroundImage = nullptr;
	// Any rate other than 48000 becomes 44100, so 32000 does too. The audio bitrate below is
	// capped, not replaced: 192 becomes 128 and 96 stays.
	t.audioSampleRate = relay.sampleRate == 48000 ? 48000 : 44100;
	t.audioBitrate = std::min(layout.audioBitrate, 128);
	t.audioChannels = layout.audioChannels;
	t.audioCodecProfile = 0;
	t.advancedFeatures = nullptr;
	t.advancedFeatureCount = 0;

	std::vector<agora::rtc::TranscodingUser> users;
	for (const TranscodeRegion &region : layout.relayRegions) {
		agora::rtc::TranscodingUser user;
		user.uid = RegionUid(region.uid);
		// Regions are fractions of the canvas, cut to whole pixels: x 0.5 on a width of 1280 gives
		// 640.
		user.x = (int)(W * region.x);
		user.y = (int)(H * region.y);
		user.width = (int)(W * region.width);
		user.height = (int)(H * region.height);
		// Counted before the push_back, so the first region gets 1 and each later one lies above
		// those before it.
		user.zOrder = (int)users.size() + 1;
		user.alpha = 1.0;
		user.audioChannel = 0;
		users.push_back(user);
	}
	t.userCount = (unsigned int)users.size();
	t.transcodingUsers = users.empty() ? nullptr : users.data();

	blog(kPushLogLevel, "============== AgoraPusher 转推参数");
	blog(kPushLogLevel, "audio bitrate:%d", t.audioBitrate);
	blog(kPushLogLevel, "channel:%d", t.audioChannels);
	blog(kPushLogLevel, "sample:%d", t.audioSampleRate);
	blog(kPushLogLevel, "video bitrate:%d", t.videoBitrate);
	blog(kPushLogLevel, "width:%d", t.width);
	blog(kPushLogLevel, "height:%d", t.height);
	blog(kPushLogLevel, "FPS:%d", t.videoFramerate);
	// The address contains the push key, so it goes through RedactUrlForLog before it is logged.
	blog(kPushLogLevel, "rtmp:%s",
	     RedactUrlForLog(params_.pushServer + "/" + params_.pushKey).c_str());
	blog(kPushLogLevel, "转推SEI:%s", layout.extraInfo.c_str());
	blog(kPushLogLevel, "==============");

	if (agora::rtc::IRtcEngine *engine = engine_)
		engine->setLiveTranscoding(t);
	// The layout is remembered even when there was no engine to receive it.
	std::lock_guard<std::mutex> lock(layout_mutex_);
	layout_ = layout;
	return 0;
}

int AgoraPusher::setupRemoteVideo(agora::rtc::uid_t uid, void *view, int renderMode)
{
	agora::rtc::IRtcEngine *engine = engine_;
	if (!engine)
		return -1;
	agora::rtc::VideoCanvas canvas;
	canvas.view = view;
	canvas.renderMode = renderMode;
	canvas.uid = uid;
	return engine->setupRemoteVideo(canvas);
}

int AgoraPusher::RenewToken(const std::string &key)
{
	if (agora::rtc::IRtcEngine *engine = engine_)
		return engine->renewToken(key.c_str());
	/* Engine events call this off the interface thread: the box goes there. */
	QCoreApplication *app = QCoreApplication::instance();
	// Without an application object there is no thread to show the box on, so the log line takes
	// its place.
	if (!app) {
		blog(LOG_WARNING, "AgoraEngine为空");
		return -1;
	}
	// Queued, so the caller gets its -1 at once and does not wait for the user to close the box.
	QMetaObject::invokeMethod(
	    app,
	    [] {
		    TAVIMessageBox box(nullptr, true);
		    box.AddButton(QString::fromUtf8("确定"), true);
		    box.Exec(QString::fromUtf8("AgoraEngine为空"), QString());
	    },
	    Qt::QueuedConnection);
	return -1;
}

int AgoraPusher::SetFilePlayoutVolume(int volume)
{
	AgoraParameters parameters(engine_);
	if (!parameters.get())
		return -7;
	const int result =
	    parameters.get()->setInt("che.audio.set_file_as_playout_volume", volume * 4);
	// The publish volume follows only when the playout volume was accepted, and the caller gets
	// the result of the first call alone.
	if (result == 0)
		parameters.get()->setInt("che.audio.set_file_as_playout_publish_volume", volume * 4);
	return result;
}

int AgoraPusher::SetPlayoutSignalVolume(int volume)
{
	AgoraParameters parameters(engine_);
	if (!parameters.get())
		return -7;
	return parameters.get()->setInt("che.audio.playout.signal.volume", Volume4(volume));
}

int AgoraPusher::SetRecordSignalVolume(int volume)
{
	AgoraParameters parameters(engine_);
	if (!parameters.get())
		return -7;
	return parameters.get()->setInt("che.audio.record.signal.volume", Volume4(volume));
}

int AgoraPusher::MutePeers(bool on)
{
	AgoraParameters parameters(engine_);
	if (!parameters.get())
		return -7;
	return parameters.get()->setBool("rtc.audio.mute_peers", on);
}

int AgoraPusher::MuteMe(bool on)
{
	// Goes in as a whole parameters text, so MuteMe(true) sends {"rtc.audio.mute_me":true}. The
	// helper itself answers -7 without a parameter interface, which is why no check stands here.
	return AgoraSetParameters(engine_, "{\"rtc.audio.mute_me\":%s}", on ? "true" : "false");
}

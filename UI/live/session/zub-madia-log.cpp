/* zubMadiaLog's answers. */
#include "zub-madia-log.h"

#include "push-types.h"

#include "zub-output.h"
#include "zub.h"

#include <cstring>

// Answers statistics queries from three sources: the attached pusher, the core's video settings
// and the values kept by the setters. Queries that depend on the pusher load its pointer once, so
// the null test and the use see the same one, and give zero without it. The pointer is stored with
// release and loaded with acquire, so a thread that sees it also sees what was written before
// SetPusher. The stored integers stand alone and need no such ordering.
void zubMadiaLog::SetPusher(MediaLogPusherView *pusher)
{
	pusher_.store(pusher, std::memory_order_release);
}

void zubMadiaLog::SetServerIp(const char *ip)
{
	// The copy is built before locking, and after the swap it holds the old text, which is freed
	// once the lock is gone.
	std::string copy = ip ? ip : "";
	std::lock_guard<std::mutex> lock(ip_mutex_);
	server_ip_.swap(copy);
}

void zubMadiaLog::SetConnectDuration(int32_t duration)
{
	connect_duration_.store(duration, std::memory_order_relaxed);
}

void zubMadiaLog::SetTotalSize(int32_t size)
{
	total_size_.store(size, std::memory_order_relaxed);
}

int64_t zubMadiaLog::GetSentBytes() const
{
	return (int64_t)total_size_.load(std::memory_order_relaxed);
}

int32_t zubMadiaLog::GetTotalFrames() const
{
	const MediaLogPusherView *pusher = pusher_.load(std::memory_order_acquire);
	zub_output_t *output = pusher ? pusher->GetStreamOutput() : nullptr;
	return output ? zub_output_get_total_frames(output) : 0;
}

int32_t zubMadiaLog::GetVideoBitrate() const
{
	const MediaLogPusherView *pusher = pusher_.load(std::memory_order_acquire);
	return pusher ? pusher->GetPusherParams().encodeParam.VideoBitRate : 0;
}

int32_t zubMadiaLog::GetAudioBitrate() const
{
	const MediaLogPusherView *pusher = pusher_.load(std::memory_order_acquire);
	return pusher ? pusher->GetPusherParams().encodeParam.AuidoBitRate : 0;
}

int32_t zubMadiaLog::GetFrameRate() const
{
	struct zub_video_info ovi = {};
	if (!pusher_.load(std::memory_order_acquire) || !zub_get_video_info(&ovi) ||
	    ovi.fps_den == 0)
		return 0;
	// Integer division: 30000 over 1001 gives 29.
	return (int32_t)(ovi.fps_num / ovi.fps_den);
}

std::pair<int32_t, int32_t> zubMadiaLog::GetCanvasSize() const
{
	struct zub_video_info ovi = {};
	if (!pusher_.load(std::memory_order_acquire) || !zub_get_video_info(&ovi))
		return {0, 0};
	return {(int32_t)ovi.base_width, (int32_t)ovi.base_height};
}

int32_t zubMadiaLog::GetCodecIsX264() const
{
	const MediaLogPusherView *pusher = pusher_.load(std::memory_order_acquire);
	zub_output_t *output = pusher ? pusher->GetStreamOutput() : nullptr;
	const char *codecs = output ? zub_output_get_supported_video_codecs(output) : nullptr;
	return codecs && strcmp(codecs, "x264") == 0 ? 1 : 0;
}

std::string zubMadiaLog::GetServerIp() const
{
	std::lock_guard<std::mutex> lock(ip_mutex_);
	return server_ip_;
}

int32_t zubMadiaLog::GetConnectDuration() const
{
	return connect_duration_.load(std::memory_order_relaxed);
}

/* zub_publisher_log's records: the v2 and v3 pushWatch, pushStart and pushStop texts, the
 * sampling of the event source into them, the zero-send test, and the posting order. */
#include "publisher-log.h"

#include "media-log-event.h"
#include "media-log-request.h"
#include "publisher-event.h"
#include "system-probes.h"

#include "util/base.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace
{

/* The whole formatted text, however long: a long push URL must not cut a record. */
std::string format_record(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Formatting runs twice: a pass with no buffer measures the text, then the second writes it. The
// measuring pass uses up its argument list, so it gets a copy. A formatting error gives an empty
// string.
std::string format_record(const char *format, ...)
{
	va_list args;
	va_start(args, format);
	va_list copy;
	va_copy(copy, args);
	const int size = vsnprintf(nullptr, 0, format, copy);
	va_end(copy);
	std::string text;
	if (size > 0) {
		// vsnprintf also writes a terminating zero, so the string is one character longer during
		// the call: a 10-character record is written into 11 and cut back to 10.
		text.resize((size_t)size + 1);
		vsnprintf(&text[0], text.size(), format, args);
		text.resize((size_t)size);
	}
	va_end(args);
	return text;
}

// The encoded text is copied out by its reported length and the buffer freed here. A null result
// becomes an empty text, and free accepts null.
std::string url_encoded(const std::string &url)
{
	int32_t length = 0;
	char *encoded = url_encode(url.data(), (int32_t)url.size(), &length);
	std::string text = encoded ? std::string(encoded, (size_t)length) : std::string();
	free(encoded);
	return text;
}

/* The change of a cumulative counter in 32-bit arithmetic, so a wrap still counts right. */
uint32_t change(int64_t now, int64_t before)
{
	// From 4294967290 to 5 the unsigned subtraction gives 11, the true advance across the wrap.
	return (uint32_t)now - (uint32_t)before;
}

} // namespace

// Each cumulative counter is stored in current_ while its difference from previous_ is taken, all
// under mutex_. Queueing waits until the lock is released, because QueueWatchRecord takes the same
// non-recursive mutex.
std::string zub_publisher_log::WritePushWatchV2()
{
	std::string record;
	bool nothing_sent;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		const zub_publisher_event *s = source_;
		PublisherSample &cur = current_;
		const PublisherSample &prev = previous_;
		const int64_t now_ms = MediaLogNowMs();
		const uint32_t f2 = change(cur.video_frames = s ? s->GetVideoFramesSent() : 0,
					   prev.video_frames);
		const uint32_t f3 =
		    change(cur.retransmits = s ? s->GetRetransmits() : 0, prev.retransmits);
		const uint32_t f4 = s ? (uint32_t)s->GetLastMileDelay() : 0;
		const uint32_t f5 = change(cur.video_frames = s ? s->GetVideoFramesSent() : 0,
					   prev.video_frames);
		const uint32_t f6 = change(cur.audio_frames = s ? s->GetAudioFramesSent() : 0,
					   prev.audio_frames);
		const uint32_t f7 = change(cur.dropped_frames = s ? s->GetVideoFramesDropped() : 0,
					   prev.dropped_frames);
		const uint32_t f8 = s ? (uint32_t)s->GetSentWidth() : 0;
		const uint32_t f9 = s ? (uint32_t)s->GetAudioLevel() : 0;
		const uint32_t f10 = s ? (uint32_t)s->GetSentHeight() : 0;
		const uint32_t f11 =
		    change(cur.sent_packets = s ? s->GetSentPackets() : 0, prev.sent_packets);
		const uint32_t f12 =
		    change(cur.sent_bytes = s ? s->GetSentBytes() : 0, prev.sent_bytes);
		const uint32_t f15 = (uint32_t)probes_.cpu_usage();
		// Bytes to MiB: 157286400 becomes 150.
		const uint32_t f16 = (uint32_t)(probes_.resident_size() >> 20);
		const int32_t f27 = s ? s->GetAudioBitrate() : 0;
		const int32_t f28 = s ? s->GetVideoBitrate() : 0;
		const int32_t f29 = s ? s->GetFrameRate() : 0;
		const int32_t f35 = (int32_t)change(cur.video_bytes = s ? s->GetVideoSentBytes() : 0,
						    prev.video_bytes);
		const int32_t f36 = (int32_t)change(cur.other_bytes = s ? s->GetOtherSentBytes() : 0,
						    prev.other_bytes);
		const int32_t f37 = (int32_t)change(cur.audio_bytes = s ? s->GetAudioSentBytes() : 0,
						    prev.audio_bytes);
		const int32_t f39 = s ? s->GetFrameRate() : 0;
		const double f40 = (double)(float)(s ? s->GetAppCpuUsage() : 0.0);
		const int32_t f41 = probes_.mem_usage();
		const int32_t f42 = probes_.battery_percent();
		const int32_t f57 = s && s->GetHardwareEncode() ? 1 : 0;
		const int32_t f60 = s && s->GetOverRtc() ? 1 : 0;
		const int32_t f62 = s ? s->GetTargetAudioBitrate() : 0;
		const int32_t f63 = s ? s->GetTargetVideoBitrate() : 0;
		// Fields go by position, so the constants hold places, and the format and arguments must
		// be edited together; the printf attribute lets the compiler check them. business_type_ /
		// 100 is a whole-number division: 2101 is written as 21.
		record = format_record(
		    "{%lld,%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%d,%d,%d,%s,%d,%d,%d,%d,%d,%d,"
		    "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%s,%d,%f,%d,%d,%s,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,"
		    "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%u,%u,%d,%d,%d,%s,%s,%s,%f,%s,%d,%d,%d }",
		    (long long)now_ms, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, 0u, 0u, f15,
		    f16, 0, 0, 0, "M", 0, 0, 0, 0, 0, 0, f27, f28, f29, 0, encode_width_,
		    encode_height_, business_type_ / 100, -1, f35, f36, f37, "[(0)]", f39, f40, f41,
		    f42, "none", business_type_, 0, 0, 0, 0, 0, output_width_, output_height_, 0, 0,
		    0, 0, 0, f57, 0, 0, f60, 2, f62, f63, 0, 0u, 0u, 0, 0, 0,
		    "(x:0.00 y:0.00 w:0.00 h:0.00)", "(x:0.00 y:0.00)", "(x:0.00 y:0.00)", 0.0,
		    "none", 0, 0, 0);
		// The next record counts its changes from here. The lock still covers the sampling, so two
		// records cannot count the same bytes twice.
		previous_ = current_;
		nothing_sent = f12 == 0;
	}
	QueueWatchRecord(record, nothing_sent);
	return record;
}

std::string zub_publisher_log::WritePushWatchV3()
{
	std::string record;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		const zub_publisher_event *s = source_;
		PublisherSample &cur = current_;
		const PublisherSample &prev = previous_;
		const int64_t now_ms = MediaLogNowMs();
		// Unlike in the v2 record, this position carries the running total of frames, as f23 to
		// f25 carry totals of bytes; only f5, f6 and f7 are changes since the previous record.
		const uint32_t f2 = (uint32_t)(cur.video_frames = s ? s->GetVideoFramesSent() : 0);
		const uint32_t f5 = change(cur.audio_frames = s ? s->GetAudioFramesSent() : 0,
					   prev.audio_frames);
		const int32_t f6 = (int32_t)change(
		    cur.dropped_frames = s ? s->GetVideoFramesDropped() : 0, prev.dropped_frames);
		const uint32_t f7 =
		    change(cur.sent_bytes = s ? s->GetSentBytes() : 0, prev.sent_bytes);
		blog(LOG_INFO, "[zub-publisher-log] print sensize:%d\n", (int)f7);
		const int32_t cpu = probes_.cpu_usage();
		// A negative reading is written as 0.
		const int32_t f8 = cpu < 0 ? 0 : cpu;
		const int32_t f9 = (int32_t)(probes_.resident_size() >> 20);
		const int32_t f17 = s ? s->GetUserCount() : 0;
		const uint32_t f23 = (uint32_t)(cur.video_bytes = s ? s->GetVideoSentBytes() : 0);
		const uint32_t f24 = (uint32_t)(cur.other_bytes = s ? s->GetOtherSentBytes() : 0);
		const uint32_t f25 = (uint32_t)(cur.audio_bytes = s ? s->GetAudioSentBytes() : 0);
		const std::string f26 = s ? s->GetChannelInfo() : std::string();
		const std::string f27 = s ? s->GetLayoutText() : std::string();
		const int32_t f28 = s ? s->GetFrameRate() : 0;
		const int32_t f29 = (int32_t)(s ? s->GetAppCpuUsage() : 0.0);
		const int32_t f30 = probes_.mem_usage();
		const int32_t f31 = probes_.battery_percent();
		const char *f32 = probes_.battery_flag();
		const int32_t f46 = s && s->GetOverRtc() ? 1 : 0;
		const int32_t f52 = s ? s->GetTargetAudioBitrate() : 0;
		const int32_t f53 = s ? s->GetTargetVideoBitrate() : 0;
		const uint32_t f55 = (uint32_t)(cur.send_rate = s ? s->GetSendRate() : 0);
		const uint32_t f56 = (uint32_t)(cur.receive_rate = s ? s->GetReceiveRate() : 0);
		record = format_record(
		    "{%lld,%u,%d,%u,%u,%d,%u,%d,%d,%s,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%u,%u,%u,"
		    "%s,%s,%d,%d,%d,%d,%s,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%s,%d,%d,"
		    "%d,%d,%d,%u,%u,%d,%d,%d,%s,%s,%s,%f,%s,%d,%d,%d,%d}",
		    (long long)now_ms, f2, 0, 0u, f5, f6, f7, f8, f9, "M", 0, 0, 0, 0, 0, 0, f17, 0,
		    0, encode_width_, encode_height_, 0, f23, f24, f25, f26.c_str(), f27.c_str(),
		    f28, f29, f30, f31, f32 ? f32 : "", business_type_, 0, 0, 0, 0, 0,
		    output_width_, output_height_, 0, 0, 0, 0, 0, f46, 0, user_id_,
		    room_id_.c_str(), 0, 0, f52, f53, 0, f55, f56, 0, 0, 0,
		    "(x:0.00 y:0.00 w:0.00 h:0.00)", "(x:0.00 y:0.00)", "(x:0.200 y:0.00)", 0.0,
		    "none", 0, 0, 0, -1);
		previous_ = current_;
	}
	QueueWatchRecord(record, false);
	return record;
}

// Call with neither mutex held, as both are taken here. mutex_ is given up before post_mutex_ is
// taken: the start and stop writers lock post_mutex_ first, and the reverse order here could
// deadlock.
void zub_publisher_log::QueueWatchRecord(const std::string &record, bool nothing_sent)
{
	size_t pending;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		pending_.push_back(record);
		pending = pending_.size();
	}
	// A stop may empty the list before post_mutex_ is obtained; the flush then finds nothing and
	// posts nothing.
	if (pending >= (size_t)batch_size_) {
		std::lock_guard<std::mutex> order(post_mutex_);
		FlushWatchRecords();
	}
	if (v3_)
		return;
	IMediaLogEvent *sink = nullptr;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		if (!nothing_sent) {
			zero_send_count_ = 0;
			return;
		}
		zero_send_count_++;
		blog(LOG_ERROR, "=======V2PushWatch SendSize 0, count:%d", zero_send_count_);
		// Reports at the fourth zero record in a row, at most once per collector. Without a sink
		// the flag stays unset, so a sink set later can still be told while the run lasts.
		if (zero_send_count_ >= 4 && !zero_send_reported_ && sink_) {
			blog(LOG_ERROR, "=======V2PushWatch SendSize 0, Repord Push Zero Error");
			zero_send_reported_ = true;
			sink = sink_;
		}
	}
	// The callback runs without mutex_, so it may call methods that lock it. SetEventSource does
	// not wait for a call under way, so the sink must outlive that call.
	if (sink)
		sink->onMediaLogPushZeroError();
}

// post_mutex_ is held through the post, so this record cannot slip between a stop's flush and its
// pushStop. mutex_ covers only the building of the texts, so setters and sampling do not wait for
// the post.
void zub_publisher_log::WritePushStartV2(const char *url)
{
	std::lock_guard<std::mutex> order(post_mutex_);
	std::string form, sign;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		if (start_v2_written_)
			return;
		start_v2_written_ = true;
		// has_push_url_ is set even for a null url, so a later stop puts an empty text in its sign
		// record instead of "0".
		push_url_ = url ? url : "";
		has_push_url_ = true;
		const int64_t now_ms = MediaLogNowMs();
		// Only the low 32 bits are kept; the stop record subtracts in the same width.
		push_start_time_ = (uint32_t)now_ms;
		const zub_publisher_event *s = source_;
		const std::string ip = s ? s->GetServerIp() : std::string("0.0.0.0");
		const int32_t duration = s ? s->GetConnectDuration() : 0;
		const int32_t x264 = s ? s->GetCodecIsX264() : 0;
		// One formatter serves both texts, so they differ in the URL alone: encoded in the form
		// text, plain in the sign text. Both carry the same now_ms.
		auto record = [&](const std::string &shown_url) {
			return format_record(
			    "{%lld,%s,%d,%d,%d,%d,%s,%d,%s,%d,%s,%d,%d,%d,%d,%d,%s,%d,%d}",
			    (long long)now_ms, ip.c_str(), duration, 0, 0, 0, network_type_.c_str(),
			    x264, shown_url.c_str(), 0, "0", encode_width_, encode_height_, 0,
			    output_width_, output_height_, "0", 0, business_type_);
		};
		form = record(url_encoded(push_url_));
		sign = record(push_url_);
	}
	PostRecord("v2.pushStart", form, sign);
}

// post_mutex_ is kept from the flag to the last post, so pending pushWatch records go out first
// and a second caller waits, then returns. mutex_ is released in between because FlushWatchRecords
// takes it.
void zub_publisher_log::WritePushStopV2(int32_t code)
{
	std::lock_guard<std::mutex> order(post_mutex_);
	{
		std::lock_guard<std::mutex> lock(mutex_);
		if (stop_v2_written_)
			return;
		stop_v2_written_ = true;
	}
	FlushWatchRecords();
	std::string form, sign;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		const int64_t now_ms = MediaLogNowMs();
		const zub_publisher_event *s = source_;
		const std::string ip = s ? s->GetServerIp() : std::string("0");
		// Unsigned subtraction survives the 32-bit wrap: from 4294967000 to 704 is 1000 ms.
		// Without a v2 start record there is no start time, and -1 is written.
		const int32_t duration =
		    start_v2_written_ ? (int32_t)((uint32_t)now_ms - push_start_time_) : -1;
		auto record = [&](const std::string &shown_url) {
			// The byte count is the total at the last pushWatch sample, not a fresh reading, and
			// is 0 if no sample was taken.
			return format_record("{%lld,%d,%d,%s,%s,%s,%d,%s,%d,%d}", (long long)now_ms,
					     code, (int32_t)previous_.sent_bytes, ip.c_str(),
					     shown_url.c_str(), "0", duration,
					     network_type_.c_str(), 0, business_type_);
		};
		// If no start record stored a URL, the form text has an empty field and the sign text has
		// "0".
		form = record(has_push_url_ ? url_encoded(push_url_) : std::string());
		sign = record(has_push_url_ ? push_url_ : std::string("0"));
	}
	PostRecord("v2.pushStop", form, sign);
}

// Works as WritePushStartV2 does, with a written flag of its own. The first size pair comes from
// the caller, the output size from SetPushSizes, and no start time is stored.
void zub_publisher_log::WritePushStartV3(const char *url, int32_t width, int32_t height)
{
	std::lock_guard<std::mutex> order(post_mutex_);
	std::string form, sign;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		if (start_v3_written_)
			return;
		start_v3_written_ = true;
		push_url_ = url ? url : "";
		has_push_url_ = true;
		const int64_t now_ms = MediaLogNowMs();
		const zub_publisher_event *s = source_;
		const long join = s ? s->GetJoinDuration() : 0;
		const long x264 = s ? s->GetCodecIsX264() : 0;
		const std::string ip = s ? s->GetServerIp() : std::string("0.0.0.0");
		auto record = [&](const std::string &shown_url) {
			return format_record("{%lld,%ld,%s,%ld,%s,%ld,%ld,%s,%ld,%ld,%d,%s,%ld,%ld,%ld}",
					     (long long)now_ms, join, network_type_.c_str(), x264,
					     ip.c_str(), (long)width, (long)height,
					     shown_url.c_str(), (long)output_width_,
					     (long)output_height_, user_id_, room_id_.c_str(), 0L,
					     1L, (long)business_type_);
		};
		form = record(url_encoded(push_url_));
		sign = record(push_url_);
	}
	PostRecord("v3.pushStart", form, sign);
}

// Keeps the order of WritePushStopV2: claim the flag, flush the pending records, then build and
// post, all under post_mutex_.
void zub_publisher_log::WritePushStopV3(int32_t code)
{
	std::lock_guard<std::mutex> order(post_mutex_);
	{
		std::lock_guard<std::mutex> lock(mutex_);
		if (stop_v3_written_)
			return;
		stop_v3_written_ = true;
	}
	FlushWatchRecords();
	std::string form, sign;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		const int64_t now_ms = MediaLogNowMs();
		const zub_publisher_event *s = source_;
		// Read from the source at the stop itself, so it includes bytes sent since the last
		// pushWatch sample; without a source it is 0.
		const long long sent = s ? (long long)s->GetSentBytes() : 0;
		const std::string ip = s ? s->GetServerIp() : std::string();
		auto record = [&](const std::string &shown_url) {
			return format_record("{%lld,%ld,%lld,%s,%s,%ld,%s,%d,%s,%d,%ld,%ld,%d}",
					     (long long)now_ms, (long)code, sent, ip.c_str(),
					     shown_url.c_str(), -1L, network_type_.c_str(),
					     user_id_, room_id_.c_str(), 0, 1L,
					     (long)business_type_, 0);
		};
		form = record(has_push_url_ ? url_encoded(push_url_) : std::string());
		sign = record(has_push_url_ ? push_url_ : std::string("0"));
	}
	PostRecord("v3.pushStop", form, sign);
}

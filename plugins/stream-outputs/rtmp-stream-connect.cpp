/* The RTMP output's connection: the connect thread, the set-up from the service and the
 * settings, the connection attempt with its status reports, and the send set-up. */
#include "rtmp-stream.h"
#include "flv-mux.h"
#include "net-if.h"

#include "zub-module.h"
#include "zub-service.h"
#include "zub-stream-status.h"
#include "rtmp-sockerr.h"
#include "util/base.h"
#include "util/bmem.h"
#include "util/platform.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netdb.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>

namespace
{

/* Codes of the connection steps, the output's stop codes. */
constexpr int kBadPath = ZUB_OUTPUT_BAD_PATH;
constexpr int kConnectFailed = ZUB_OUTPUT_CONNECT_FAILED;
constexpr int kInvalidStream = ZUB_OUTPUT_INVALID_STREAM;
constexpr int kError = ZUB_OUTPUT_ERROR;
constexpr int kDisconnected = ZUB_OUTPUT_DISCONNECTED;

const char kEncoderName[] = "FMLE/3.0 (compatible; FMSc/1.0)";

// Gives 0 for a missing encoder, missing settings or an unset bitrate alike, so callers must read
// 0 as "unknown". The settings reference taken here is released before returning.
long encoder_bitrate(zub_encoder_t *encoder)
{
	if (!encoder)
		return 0;
	zub_data_t *settings = zub_encoder_get_settings(encoder);
	if (!settings)
		return 0;
	const long bitrate = (long)zub_data_get_int(settings, "bitrate");
	zub_data_release(settings);
	return bitrate;
}

// Borrows the text and copies nothing: the string must stay allocated and unchanged for as long as
// the reference is used.
TextRef textref(const struct dstr *str)
{
	return TextRef{str->array, (int32_t)str->len};
}

// Installed as the link's connectHook. It appends one named boolean to the connect command and
// hands back the new write position. The announcement is the counterpart of the silent reconnect
// request that the send thread watches for.
char *rtmp_stream_add_connect_data(char *pos, char *end)
{
	TextRef name = TEXTREF_C("supportsGoAway");
	return AMF_WriteNamedBoolean(pos, end, &name, true);
}

// Runs only for a fresh start. A resumed attempt skips it, because the queued packets, the
// counters and the bitrate state have to survive the change of connection. False means that the
// output has no service, and the connect thread then reports a bad path.
bool rtmp_stream_init_connect(struct rtmp_stream *stream)
{
	/* The send thread of the last connection has ended or is ending; collect it. */
	if (stream->send_thread_joinable) {
		pthread_join(stream->send_thread, nullptr);
		stream->send_thread_joinable = false;
	}
	// Comes after the join, when the old send thread can no longer be taking packets from the
	// queue.
	rtmp_stream_free_packets(stream);

	zub_service_t *service = zub_output_get_service(stream->output);
	if (!service)
		return false;

	stream->disconnected = false;
	stream->encode_error = false;
	stream->total_bytes_sent = 0;
	stream->dropped_frames = 0;
	// A value above 0 makes rtmp_stream_get_congestion report full congestion, so one left from
	// the last stream would show a new one as congested from its first packet.
	stream->min_priority = 0;
	stream->got_first_video = false;

	dstr_copy(&stream->path, zub_service_get_url(service));
	dstr_copy(&stream->key, zub_service_get_key(service));
	dstr_copy(&stream->username, zub_service_get_username(service));
	dstr_copy(&stream->password, zub_service_get_password(service));
	// Only the URL and the key are stripped of padding; the user name and password are used just
	// as the service gives them.
	dstr_depad(&stream->path);
	dstr_depad(&stream->key);

	/* The key must not show in any line the RTMP library logs. */
	rtmp_log_remove_secret(stream->masked_key.array);
	// The old key is unregistered while masked_key still holds it. Copying first would lose the
	// text needed to take it off the log's list.
	dstr_copy_dstr(&stream->masked_key, &stream->key);
	rtmp_log_add_secret(stream->masked_key.array);

	zub_data_t *settings = zub_output_get_settings(stream->output);
	const int64_t drop_p = zub_data_get_int(settings, "pframe_drop_threshold_ms");
	const int64_t drop_b = zub_data_get_int(settings, "drop_threshold_ms");
	stream->max_shutdown_time_sec = (int)zub_data_get_int(settings, "max_shutdown_time_sec");

	zub_encoder_t *venc = zub_output_get_video_encoder(stream->output);
	zub_encoder_t *aenc = zub_output_get_audio_encoder(stream->output, 0);

	// The send thread adds to these frames and sizes under the same mutex, and the bitrate
	// decrease reads the estimate under it.
	pthread_mutex_lock(&stream->dbr_mutex);
	circular_buffer_free(&stream->dbr_frames);
	stream->audio_bitrate = encoder_bitrate(aenc);
	stream->dbr_data_size = 0;
	stream->dbr_orig_bitrate = encoder_bitrate(venc);
	stream->dbr_cur_bitrate = stream->dbr_orig_bitrate;
	stream->dbr_est_bitrate = 0;
	// One raise is a tenth of the configured bitrate: at 6000 each step adds 600.
	stream->dbr_inc_bitrate = stream->dbr_orig_bitrate / 10;
	stream->dbr_inc_timeout = 0;
	stream->dbr_enabled = zub_data_get_bool(settings, "dyn_bitrate");
	// Without an encoder that can change its bitrate while running, congestion is handled by
	// dropping frames instead.
	if (!venc || !(zub_encoder_get_caps(venc) & ZUB_ENCODER_CAP_DYN_BITRATE))
		stream->dbr_enabled = false;
	pthread_mutex_unlock(&stream->dbr_mutex);
	if (stream->dbr_enabled)
		rtmp_log(LOG_INFO, stream, "Dynamic bitrate enabled.  Dropped frames begone!");

	stream->drop_threshold_usec = 1000 * drop_b;
	// The P-frame threshold is kept at least 200 ms above the general one, so that lower-priority
	// frames go first. With 700 and 800 ms set, it becomes 900 ms, stored as 900000 microseconds.
	stream->pframe_drop_threshold_usec = 1000 * (drop_p < drop_b + 200 ? drop_b + 200 : drop_p);

	dstr_copy(&stream->bind_ip, zub_data_get_string(settings, "bind_ip"));
	stream->new_socket_loop = zub_data_get_bool(settings, "new_socket_loop_enabled");
	stream->low_latency_mode = zub_data_get_bool(settings, "low_latency_mode_enabled");
	zub_data_release(settings);

	if (stream->new_socket_loop && dstr_find(&stream->path, "rtmps://") == stream->path.array) {
		rtmp_log(LOG_WARNING, stream,
			 "Disabling network optimizations, not compatible with RTMPS");
		stream->new_socket_loop = false;
	}
	return true;
}

// A file that cannot be opened gives an empty string, the same as an empty first line;
// log_interface takes both as a missing piece.
std::string read_line(const std::string &path)
{
	std::ifstream in(path);
	std::string line;
	std::getline(in, line);
	return line;
}

/* The interface the kernel routes an IPv4 address through: the longest matching prefix
 * of the main routing table.  Empty when none matches. */
std::string route_interface(in_addr_t dest)
{
	std::ifstream routes("/proc/net/route");
	std::string line, best;
	uint32_t best_mask = 0;
	bool found = false;
	std::getline(routes, line); /* column names */
	while (std::getline(routes, line)) {
		char name[64];
		unsigned int destination, gateway, flags, refcnt, use, metric, mask;
		// The width 63 leaves room for the terminator in name. A line that does not yield all
		// eight fields is skipped.
		if (sscanf(line.c_str(), "%63s %x %x %x %u %u %u %x", name, &destination, &gateway,
			   &flags, &refcnt, &use, &metric, &mask) != 8)
			continue;
		if ((dest & mask) != destination)
			continue;
		const uint32_t host_mask = ntohl(mask);
		// In host order a longer prefix is a larger number: /24 is FFFFFF00, /16 is FFFF0000. The
		// found flag lets a default route with mask 0 be taken at all, and among equal prefixes
		// the first listed stays.
		if (!found || host_mask > best_mask) {
			best = name;
			best_mask = host_mask;
			found = true;
		}
	}
	return best;
}

/* Logs the interface that carries the connection, from the kernel's routes and the
 * interface's kind and speed; any missing piece only skips the line. */
void log_interface(struct rtmp_stream *stream)
{
	const TextRef &host = stream->rtmp.m_link.host;
	if (!host.ptr || host.len <= 0 || host.len >= 255)
		return;
	// The routing table read here covers IPv4 only, so a connection bound to another family gets
	// no line.
	if (stream->rtmp.m_nBindAddrLen && stream->rtmp.m_bindAddr.ss_family != AF_INET)
		return;

	// The host is a pointer and a length within a longer text, so it is copied to get the
	// terminator getaddrinfo needs.
	const std::string name(host.ptr, (size_t)host.len);
	struct addrinfo hints = {};
	// Asking for IPv4 alone is what makes the cast to sockaddr_in below valid.
	hints.ai_family = AF_INET;
	struct addrinfo *result = nullptr;
	if (getaddrinfo(name.c_str(), nullptr, &hints, &result) != 0 || !result)
		return;
	const in_addr_t dest = ((struct sockaddr_in *)result->ai_addr)->sin_addr.s_addr;
	freeaddrinfo(result);

	const std::string iface = route_interface(dest);
	if (iface.empty())
		return;
	const std::string sys = "/sys/class/net/" + iface;
	const std::string type_text = read_line(sys + "/type");
	const std::string speed_text = read_line(sys + "/speed");
	if (type_text.empty() || speed_text.empty())
		return;
	const long speed = strtol(speed_text.c_str(), nullptr, 10);
	// The kernel can report -1 for a link whose speed it does not know.
	if (speed < 0)
		return;

	struct stat st;
	struct dstr kind = {};
	// Wireless is tested first because such interfaces commonly report type 1 as well and would be
	// logged as ethernet.
	if (stat((sys + "/wireless").c_str(), &st) == 0)
		dstr_copy(&kind, "802.11");
	else if (type_text == "1")
		dstr_copy(&kind, "ethernet");
	else
		dstr_printf(&kind, "type %lu", strtoul(type_text.c_str(), nullptr, 10));
	rtmp_log(LOG_INFO, stream, "Interface: %s (%s, %lu mbps)", iface.c_str(), kind.array,
		 (unsigned long)speed);
	dstr_free(&kind);
}

/* Ends a send set-up that failed before its send thread started: the socket thread drains
 * and ends, and the context is closed, so nothing runs on it when the next attempt reuses
 * it. */
void abort_send_setup(struct rtmp_stream *stream)
{
	if (stream->socket_thread_active)
		rtmp_stream_end_socket_thread(stream);
	// Cleared once the socket thread has ended, so that no later write is queued for a thread that
	// is gone.
	stream->rtmp.m_bSendHook = false;
	stream->active = false;
	RTMP_Disconnect(&stream->rtmp);
}

// The FLV builder allocates the tag and this function frees it whether or not the write worked. A
// negative result means failure; additional selects the metadata for the second audio track.
int write_meta(struct rtmp_stream *stream, bool additional)
{
	uint8_t *tag;
	size_t size;
	if (additional)
		flv_build_additional_meta_tag(stream->output, &tag, &size);
	else
		flv_build_meta_tag(stream->output, &tag, &size, false);
	const int result = RTMP_Write(&stream->rtmp, (const char *)tag, (int)size, 0);
	bfree(tag);
	return result;
}

/* The new connection belongs to the connect thread until its metadata is out; only then
 * is it handed to a new send thread, so that no two threads ever write to it or tear it
 * down at once (a resumed stream has packets waiting, which that thread sends at once). */
int rtmp_stream_init_send(struct rtmp_stream *stream, bool resume)
{
	if (!resume) {
		// A fresh stream starts with a count of zero. A resumed one must keep its semaphore: the
		// count stands for packets still queued, and a new one would leave them without a wake-up.
		os_sem_destroy(stream->send_sem);
		stream->send_sem = nullptr;
		os_sem_init(&stream->send_sem, 0);
		/* A stop that came as the last connection ended leaves nothing for this one. */
		stream->give_up_ns = 0;
	}

	/* A send finds out every moment whether its stream still wants it to wait for room,
	 * so a server that stops reading cannot hold a stop beyond its bound. */
	struct timeval send_wait = {};
	// The wait has to stay below 1000 ms, since tv_usec must be less than a full second.
	send_wait.tv_usec = RTMP_STREAM_SEND_WAIT_MS * 1000;
	setsockopt(stream->rtmp.m_sock.sb_socket, SOL_SOCKET, SO_SNDTIMEO, &send_wait,
		   sizeof(send_wait));
	stream->rtmp.m_sendStall = rtmp_stream_send_stalled;
	stream->rtmp.m_sendStallParam = stream;

	if (stream->new_socket_loop) {
		const int fd = stream->rtmp.m_sock.sb_socket;
		// The current flags are read first so that adding O_NONBLOCK keeps the others.
		const int flags = fcntl(fd, F_GETFL);
		if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
			// Saved before logging can change errno; rtmp_stream_status_error later reports this
			// code for kError.
			stream->rtmp.m_nLastError = rtmp_sockerr_from_errno(errno);
			rtmp_log(LOG_WARNING, stream, "Failed to set non-blocking socket");
			abort_send_setup(stream);
			return kError;
		}

		// Both flags must be reset before the thread exists, or it could act on what the last
		// connection left in them.
		stream->socket_exit = false;
		stream->socket_closed = false;
		rtmp_log(LOG_INFO, stream, "New socket loop enabled by user");
		if (stream->low_latency_mode)
			rtmp_log(LOG_INFO, stream, "Low latency mode enabled by user");

		bfree(stream->write_buffer);
		stream->write_buffer = nullptr;

		long total = encoder_bitrate(zub_output_get_video_encoder(stream->output));
		// An unknown video bitrate is replaced by 10000 and an unknown audio bitrate by 160, so
		// the buffer size never rests on zero.
		if (total == 0) {
			rtmp_log(
			    LOG_WARNING, stream,
			    "Video encoder didn't return a valid bitrate, new network code may "
			    "function poorly. Low latency mode disabled.");
			stream->low_latency_mode = false;
			total = 10000;
		}
		zub_encoder_t *aenc = zub_output_get_audio_encoder(stream->output, 0);
		if (aenc) {
			const long audio = encoder_bitrate(aenc);
			total += audio ? audio : 160;
		}

		// A kilobit counted as 1024 bits is 128 bytes, so the buffer holds about one second: 6000
		// video plus 160 audio gives 6160 * 128 = 788480 bytes. Totals below 1024 fall under the
		// minimum and get 131072.
		stream->write_buffer_capacity = (size_t)total * 128;
		if (stream->write_buffer_capacity < 131072)
			stream->write_buffer_capacity = 131072;
		stream->write_buffer = (uint8_t *)bmalloc(stream->write_buffer_capacity);
		stream->write_buffer_used = 0;

		if (pthread_create(&stream->socket_thread, nullptr, socket_thread_windows,
				   stream) != 0) {
			rtmp_log(LOG_WARNING, stream, "Failed to create socket thread");
			abort_send_setup(stream);
			return kError;
		}
		// Set only after the thread was created, because abort_send_setup and the send thread end
		// the socket thread on the strength of this flag. The hook follows, so that whatever it
		// queues has a thread to send it.
		stream->socket_thread_active = true;
		stream->rtmp.m_sendHook = rtmp_stream_queue_socket_data;
		stream->rtmp.m_sendHookParam = stream;
		stream->rtmp.m_bSendHook = true;
	}

	stream->active = true;

	if (write_meta(stream, false) < 0) {
		rtmp_log(LOG_WARNING, stream, "Disconnected while attempting to send metadata");
		rtmp_stream_set_output_error(stream);
		abort_send_setup(stream);
		return kDisconnected;
	}
	if (zub_output_get_audio_encoder(stream->output, 1) && write_meta(stream, true) < 0) {
		rtmp_log(LOG_WARNING, stream,
			 "Disconnected while attempting to send additional metadata");
		abort_send_setup(stream);
		return kDisconnected;
	}
	// Index 2 is a third audio track; its presence refuses the whole connection.
	if (zub_output_get_audio_encoder(stream->output, 2)) {
		rtmp_log(LOG_WARNING, stream, "Additional audio streams not supported");
		abort_send_setup(stream);
		return kDisconnected;
	}

	/* A go-away request belonged to the old connection; the new send thread acts only
	 * on one that comes on its own. */
	stream->silent_reconnect = false;
	if (pthread_create(&stream->send_thread, nullptr, rtmp_stream_send_thread, stream) != 0) {
		rtmp_log(LOG_WARNING, stream, "Failed to create send thread");
		abort_send_setup(stream);
		return kError;
	}
	stream->send_thread_joinable = true;

	// A silent reconnect does not end the data capture, so only a fresh stream has to begin one.
	if (!resume)
		zub_output_begin_data_capture(stream->output, 0);
	return 0;
}

// Returns 0 or the stop code of the step that failed: a bad path for the URL, connect failed for
// the connection, invalid stream for opening the stream, or whatever rtmp_stream_init_send gives.
// The redacted URL is freed on each way out.
int rtmp_stream_try_connect(struct rtmp_stream *stream, bool resume)
{
	if (dstr_is_empty(&stream->path)) {
		rtmp_log(LOG_WARNING, stream, "URL is empty");
		return kBadPath;
	}

	char *url = rtmp_stream_redacted_url(stream);
	rtmp_log(LOG_INFO, stream, "Connecting to RTMP URL %s...", url);

	RTMPContext *r = &stream->rtmp;
	// The link is freed before it is zeroed, while its pointers are still there. Zeroing then
	// removes references into the stream's strings, which may have been reallocated since the last
	// attempt.
	RTMP_FreeLink(r);
	RTMP_ResetDefaults(r);
	memset(&r->m_link, 0, sizeof(r->m_link));
	// An old code left here would be reported as the reason for a new failure that sets none.
	r->m_nLastError = 0;

	if (!RTMP_ApplyUrl(r, stream->path.array)) {
		bfree(url);
		return kBadPath;
	}
	RTMP_SetPublishMode(r);

	// The link only borrows this text, so it is kept in the stream, which outlives the attempt.
	dstr_copy(&stream->encoder_name, kEncoderName);
	r->m_link.pubUser =
	    dstr_is_empty(&stream->username) ? TextRef{} : textref(&stream->username);
	r->m_link.pubPasswd =
	    dstr_is_empty(&stream->password) ? TextRef{} : textref(&stream->password);
	r->m_link.flashVer = textref(&stream->encoder_name);
	r->m_link.connectHook = rtmp_stream_add_connect_data;
	// Has to follow RTMP_ApplyUrl, since the link was zeroed above and has no tcUrl before that.
	r->m_link.swfUrl = r->m_link.tcUrl;

	// Must precede both log_interface, which looks at the bound family, and the connection itself.
	rtmp_stream_apply_bind_ip(stream);

	TextRef key = textref(&stream->key);
	RTMP_AddStreamPath(r, &key);
	// RTMP begins with 128-byte chunks, so the peer has to be told of the larger size before it
	// can read them.
	r->m_nOutChunk = 4096;
	r->m_bAnnounceChunk = true;
	r->m_bNagle = true;

	log_interface(stream);

	if (!RTMP_Connect(r, nullptr)) {
		rtmp_stream_set_output_error(stream);
		bfree(url);
		return kConnectFailed;
	}
	if (!RTMP_OpenStream(r, 0)) {
		bfree(url);
		return kInvalidStream;
	}

	rtmp_log(LOG_INFO, stream, "Connection to %s successful", url);
	bfree(url);
	return rtmp_stream_init_send(stream, resume);
}

// Both kinds of attempt meet at rtmp_stream_try_connect. A fresh one first loads the service and
// settings; a resumed one collects the old send thread and rebases the timestamps.
void *rtmp_stream_connect_thread(void *data)
{
	struct rtmp_stream *stream = static_cast<struct rtmp_stream *>(data);
	os_set_thread_name("rtmp-stream: connect_thread");

	const bool resume = stream->connect_resumes;
	if (resume) {
		/* The send thread that asked for this attempt ends right after starting it. */
		if (stream->send_thread_joinable) {
			pthread_join(stream->send_thread, nullptr);
			stream->send_thread_joinable = false;
		}
		pthread_mutex_lock(&stream->packets_mutex);
		if (stream->packets.size) {
			struct encoder_packet first;
			circular_buffer_peek_front(&stream->packets, &first, sizeof(first));
			// Tags on the new connection count from the first waiting packet: dts 900 with tb_den
			// 30 gives an offset of 30000 ms. Multiplying first keeps the milliseconds. With an
			// empty queue the earlier offset stays.
			stream->start_dts_offset = first.dts * 1000 / first.tb_den;
		}
		pthread_mutex_unlock(&stream->packets_mutex);
	} else if (!rtmp_stream_init_connect(stream)) {
		zub_output_signal_stop(stream->output, kBadPath);
		stream->silent_reconnect = false;
		stream->connecting = false;
		return nullptr;
	}

	const uint64_t start = stream->clock_ns();
	const int result = rtmp_stream_try_connect(stream, resume);
	const uint64_t end = stream->clock_ns();

	zub_set_output_ip("");
	zub_set_output_connect_duration((uint32_t)((end - start) / 1000000));
	zub_set_output_error(rtmp_stream_status_error(result, stream->rtmp.m_nLastError));

	if (result != 0) {
		/* A stop that cut the attempt short reports the stop itself. */
		if (!stream->cancel_connect)
			zub_output_signal_stop(stream->output, result);
		char *url = rtmp_stream_redacted_url(stream);
		rtmp_log(LOG_INFO, stream, "Connection to %s failed: %d", url, result);
		bfree(url);
		stream->silent_reconnect = false;
	} else {
		zub_set_output_connect_status(true);
	}

	// Cleared last, after success or failure, so the attempt counts as running until its result is
	// reported.
	stream->connecting = false;
	return nullptr;
}

} // namespace

// Any earlier connect thread must have been joined already, because its handle is overwritten
// here. False means that no thread runs and connecting is off again.
bool rtmp_stream_start_connect_thread(struct rtmp_stream *stream, bool resume)
{
	// Both fields are set before the thread is created: it reads connect_resumes at once, and a
	// later write to connecting could undo the false it stores when it ends.
	stream->connect_resumes = resume;
	stream->connecting = true;
	if (pthread_create(&stream->connect_thread, nullptr, rtmp_stream_connect_thread, stream) !=
	    0) {
		stream->connecting = false;
		return false;
	}
	stream->connect_thread_joinable = true;
	return true;
}

// Turns a stop code into the number for the status report. Failed connections and set-ups prefer
// the library's own error: kConnectFailed with 10060 gives 10060, and with 0 it gives 105. A
// result not listed passes through unchanged.
int rtmp_stream_status_error(int result, int last_error)
{
	switch (result) {
	case 0:
		return 0;
	case kBadPath:
		return 103;
	case kConnectFailed:
		return last_error ? last_error : 105;
	case kInvalidStream:
		return 106;
	case kError:
		return last_error ? last_error : 110;
	case kDisconnected:
		return 109;
	default:
		return result;
	}
}

// Socket errors are matched by their Winsock numbers, 10054 being a reset connection. For a code
// without a text the function returns early and leaves the output's last error as it was.
void rtmp_stream_set_output_error(struct rtmp_stream *stream)
{
	const char *text = nullptr;
	switch (stream->rtmp.m_nLastError) {
	case 10013:
		text = module_text("PermissionDenied");
		break;
	case 10049:
		text = module_text("AddressNotAvailable");
		break;
	case 10053:
		text = module_text("ConnectionAborted");
		break;
	case 10054:
		text = module_text("ConnectionReset");
		break;
	case 10060:
		text = module_text("ConnectionTimedOut");
		break;
	case 11001:
		text = module_text("HostNotFound");
		break;
	case 11004:
		text = module_text("NoData");
		break;
	case -30336:
		text = "Failed to load root certificates for a secure TLS connection.";
		break;
	case -9984:
		text = module_text("SSLCertVerifyFailed");
		break;
	default:
		return;
	}
	zub_output_set_last_error(stream->output, text);
}

void rtmp_stream_apply_bind_ip(struct rtmp_stream *stream)
{
	RTMPContext *r = &stream->rtmp;
	if (!dstr_is_empty(&stream->bind_ip) && strcmp(stream->bind_ip.array, "default") != 0) {
		int len = 0;
		if (net_if_parse_address(&r->m_bindAddr, &len, stream->bind_ip.array)) {
			r->m_nBindAddrLen = len;
			rtmp_log(LOG_INFO, stream, "Binding to IPv%d",
				 len == (int)sizeof(struct sockaddr_in6) ? 6 : 4);
		} else {
			// A length of 0 means unbound, so an address that cannot be parsed does not stop the
			// attempt.
			r->m_nBindAddrLen = 0;
		}
	} else {
		memset(&r->m_bindAddr, 0, sizeof(r->m_bindAddr));
		r->m_nBindAddrLen = 0;
	}
}

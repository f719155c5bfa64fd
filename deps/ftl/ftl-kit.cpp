/* The FTL kit stand-in: handles, the TCP link to the test ingest, media frames, the speed
 * test and the status queue. */
#include "ftl-kit.h"
#include "ftl-wire.h"

#include "util/base.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace
{

using steady = std::chrono::steady_clock;

// Applies to each wait for a byte of the handshake reply, not to the reply as a whole.
constexpr int kReplyTimeoutMs = 5000;
// Together with kMaxPings this caps a speed test at 10 x 16384 = 163840 bytes, whatever rate was
// asked for.
constexpr int kPingPayload = 16384;
constexpr int kMaxPings = 10;
constexpr int64_t kStatsPeriodMs = 5000;

// A connect status to return once. ftlkit_connect swaps it for -1 as it reads it; values of 0 or
// below let the real connection go ahead.
std::atomic<int> scripted_connect{-1};

// Steady clock, so changes of the system time do not disturb round trips and periods. The values
// mean something only within this process.
int64_t now_ms()
{
	return std::chrono::duration_cast<std::chrono::milliseconds>(
		   steady::now().time_since_epoch())
	    .count();
}

bool send_all(int fd, const struct iovec *parts, int count)
{
	// A local copy, because the loop moves the pointers forward after a partial send. It holds
	// four parts, so count must not exceed 4.
	struct iovec iov[4];
	memcpy(iov, parts, sizeof(*parts) * (size_t)count);
	struct msghdr msg = {};
	msg.msg_iov = iov;
	msg.msg_iovlen = (size_t)count;
	while (msg.msg_iovlen) {
		// MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE could end the
		// process.
		ssize_t n = sendmsg(fd, &msg, MSG_NOSIGNAL);
		if (n <= 0)
			return false;
		// Drops the parts that went out whole, then trims the one that was cut. For parts of 5, 10
		// and 20 bytes and n = 17, the first two go and the third continues at offset 2 with 18
		// bytes left. Empty parts are dropped here as well, even with n at 0.
		while (msg.msg_iovlen && (size_t)n >= msg.msg_iov->iov_len) {
			n -= (ssize_t)msg.msg_iov->iov_len;
			msg.msg_iov++;
			msg.msg_iovlen--;
		}
		if (msg.msg_iovlen) {
			msg.msg_iov->iov_base = (char *)msg.msg_iov->iov_base + n;
			msg.msg_iov->iov_len -= (size_t)n;
		}
	}
	return true;
}

// Loops because recv may return fewer bytes than asked for. An orderly close by the peer counts as
// failure, even between two messages.
bool recv_all(int fd, uint8_t *buf, size_t len)
{
	while (len) {
		const ssize_t n = recv(fd, buf, len, 0);
		if (n <= 0)
			return false;
		buf += n;
		len -= (size_t)n;
	}
	return true;
}

/* Splits "host[:port]" ("[v6]:port" for IPv6 with a port). */
bool split_host(const std::string &text, std::string *host, std::string *port)
{
	*port = std::to_string(FTLKIT_DEFAULT_PORT);
	// Brackets separate an IPv6 address from its port: "[::1]:9000" gives "::1" and "9000".
	// Without brackets exactly one colon marks a port, so a bare "::1" is taken whole with the
	// default port. "host:" leaves the port empty and is refused.
	if (!text.empty() && text[0] == '[') {
		const size_t end = text.find(']');
		if (end == std::string::npos)
			return false;
		*host = text.substr(1, end - 1);
		if (end + 1 < text.size() && text[end + 1] == ':')
			*port = text.substr(end + 2);
	} else if (std::count(text.begin(), text.end(), ':') == 1) {
		const size_t colon = text.find(':');
		*host = text.substr(0, colon);
		*port = text.substr(colon + 1);
	} else {
		*host = text;
	}
	return !host->empty() && !port->empty();
}

} // namespace

// One ingest link, shared by the calling threads and the reader thread. Where both locks are
// needed, write_mutex is taken before mutex, as when note_sent posts statistics; the opposite
// order could deadlock.
struct ftlkit_ingest {
	std::string host, key;
	int peak_kbps = 0;

	// Keeps frames from different threads from interleaving on the socket.
	std::mutex write_mutex;
	int fd = -1;
	std::thread reader;
	// Tells the reader that the coming end of the link was requested, so that it does not report a
	// loss.
	std::atomic<bool> leaving{false};

	std::mutex mutex; /* guards everything below */
	std::condition_variable changed;
	std::deque<struct ftlkit_message> messages;
	bool gone = false;
	// Threads inside ftlkit_get_status. Destroy waits for this to reach 0 before it frees the
	// object.
	int waiters = 0;
	uint64_t pongs = 0;
	int64_t last_rtt_ms = 0;

	/* statistics, under write_mutex */
	int64_t period_start_ms = 0;
	int64_t packets_sent = 0;
	int64_t frames_sent = 0, bytes_sent = 0;
	int max_frame_size = 0, frame_size = 0;

	void post(const struct ftlkit_message &message)
	{
		std::lock_guard<std::mutex> lock(mutex);
		messages.push_back(message);
		// Wakes all waiters, because status readers, the speed test and destroy share this
		// condition variable with different conditions.
		changed.notify_all();
	}

	void post_disconnected(int reason, int error_code)
	{
		struct ftlkit_message m = {};
		m.kind = FTLKIT_MSG_EVENT;
		m.u.event.kind = FTLKIT_EVENT_DISCONNECTED;
		m.u.event.reason = reason;
		m.u.event.error_code = error_code;
		post(m);
	}

	// Runs on the reader thread until the socket fails, closes or announces too long a payload. It
	// reads fd without a lock, which works because disconnect joins this thread before changing
	// fd.
	void read_loop()
	{
		uint8_t header[FTL_WIRE_HEADER_SIZE];
		std::string payload;
		for (;;) {
			if (!recv_all(fd, header, sizeof(header)))
				break;
			const uint32_t len = ftl_wire_get32(header + 1);
			// Checked before the resize, so a bad length cannot cause a huge allocation. There is
			// no way to find the next header after it, so the link is given up.
			if (len > FTL_WIRE_MAX_PAYLOAD)
				break;
			payload.resize(len);
			if (len && !recv_all(fd, (uint8_t *)&payload[0], len))
				break;
			// A pong carries back the ping's send time in its first 8 bytes, which gives the round
			// trip without a table of open pings. Other kinds of message are read and dropped.
			if (header[0] == FTL_WIRE_PONG && len >= 8) {
				const int64_t sent =
				    (int64_t)ftl_wire_get64((uint8_t *)&payload[0]);
				std::lock_guard<std::mutex> lock(mutex);
				last_rtt_ms = now_ms() - sent;
				pongs++;
				changed.notify_all();
			}
		}
		// The socket is not closed here: fd stays set, and a new connect is refused, until
		// ftlkit_disconnect has cleaned up.
		if (!leaving)
			post_disconnected(FTLKIT_REASON_UNEXPECTED, FTLKIT_LINK_LOST);
	}

	/* Under write_mutex. */
	bool send_frame(uint8_t kind, const uint8_t *prefix, size_t prefix_len, const uint8_t *data,
			size_t len)
	{
		if (fd < 0)
			return false;
		uint8_t header[FTL_WIRE_HEADER_SIZE];
		header[0] = kind;
		// The length covers prefix and data but not the header. The three parts go out through one
		// send_all, so the media bytes need no copying.
		ftl_wire_put32(header + 1, (uint32_t)(prefix_len + len));
		const struct iovec parts[3] = {
		    {header, sizeof(header)}, {(void *)prefix, prefix_len}, {(void *)data, len}};
		return send_all(fd, parts, 3);
	}

	/* Under write_mutex: the periodic statistics messages. */
	void note_sent(enum ftlkit_media type, int32_t len, int end_of_frame)
	{
		packets_sent++;
		if (type == FTLKIT_VIDEO) {
			// A frame may arrive in several packets: 1000, 1000 and 500 bytes with the end mark on
			// the last count as one frame of 2500. Audio counts only towards packets_sent.
			frame_size += len;
			if (end_of_frame) {
				frames_sent++;
				bytes_sent += frame_size;
				if (frame_size > max_frame_size)
					max_frame_size = frame_size;
				frame_size = 0;
			}
		}
		const int64_t now = now_ms();
		// 0 means that no period has begun, so the first packet starts it.
		if (!period_start_ms)
			period_start_ms = now;
		const int64_t period = now - period_start_ms;
		// Checked only when something is sent, so a period can run past 5000 ms; the messages
		// therefore carry its real length.
		if (period < kStatsPeriodMs)
			return;

		struct ftlkit_message m = {};
		m.kind = FTLKIT_MSG_PACKET_STATS;
		m.u.packet_stats.period_ms = period;
		m.u.packet_stats.packets_sent = packets_sent;
		post(m);

		m = {};
		m.kind = FTLKIT_MSG_VIDEO_STATS;
		m.u.video_stats.period_ms = period;
		/* Nothing waits in a queue here: every frame goes out as it comes. */
		m.u.video_stats.frames_queued = m.u.video_stats.frames_sent = frames_sent;
		m.u.video_stats.bytes_queued = m.u.video_stats.bytes_sent = bytes_sent;
		m.u.video_stats.max_frame_size = max_frame_size;
		post(m);

		// frame_size is left alone, since a frame still in progress belongs to the next period.
		period_start_ms = now;
		packets_sent = frames_sent = bytes_sent = 0;
		max_frame_size = 0;
	}

	int handshake()
	{
		const std::string hello = "TAVI-FTL " + key + "\n";
		const struct iovec part = {(void *)hello.data(), hello.size()};
		if (!send_all(fd, &part, 1))
			return FTLKIT_HANDSHAKE_FAILED;
		std::string reply;
		char c;
		// Reads byte by byte so that nothing after the newline is consumed; those bytes belong to
		// the reader thread. The limit of 16 characters stops a peer that never ends its line.
		while (reply.size() < 16) {
			struct pollfd p = {fd, POLLIN, 0};
			if (poll(&p, 1, kReplyTimeoutMs) <= 0)
				return FTLKIT_REPLY_TIMEOUT;
			if (recv(fd, &c, 1, 0) != 1)
				return FTLKIT_HANDSHAKE_FAILED;
			if (c == '\n')
				break;
			reply += c;
		}
		if (reply == "OK")
			return FTLKIT_OK;
		return reply == "BADKEY" ? FTLKIT_BAD_STREAM_KEY : FTLKIT_BAD_REPLY;
	}

	void close_link()
	{
		std::lock_guard<std::mutex> lock(write_mutex);
		// Shuts down without closing: this wakes a reader blocked in recv, while the descriptor
		// number stays reserved until that thread has been joined.
		if (fd >= 0)
			shutdown(fd, SHUT_RDWR);
	}
};

extern "C" {

void ftlkit_init(void)
{
	static std::once_flag once;
	std::call_once(once, [] {
		blog(LOG_INFO, "[ftl kit] stand-in FTL kit: plain TCP to the Tavicast test "
			       "ingest, not the FTL protocol");
	});
}

int ftlkit_create(struct ftlkit_handle *handle, const struct ftlkit_params *params)
{
	// Cleared first, so after a failed create the other calls find no ingest.
	handle->ingest = nullptr;
	if (!params || !params->ingest_host || !*params->ingest_host ||
	    params->video_codec != FTLKIT_VIDEO_H264 || params->audio_codec != FTLKIT_AUDIO_OPUS)
		return FTLKIT_BAD_PARAMETER;
	/* The key travels in a text line: it may hold no white space or control bytes. */
	const char *key = params->stream_key ? params->stream_key : "";
	if (!*key)
		return FTLKIT_BAD_STREAM_KEY;
	// The cast matters where char is signed: bytes above 0x7f would be negative and fail the test
	// as control characters. A newline in the key would end the handshake line early.
	for (const char *p = key; *p; p++)
		if ((unsigned char)*p <= ' ' || *p == 0x7f)
			return FTLKIT_BAD_STREAM_KEY;

	ftlkit_ingest *ingest = new ftlkit_ingest();
	ingest->host = params->ingest_host;
	ingest->key = key;
	ingest->peak_kbps = params->peak_kbps;
	handle->ingest = ingest;
	return FTLKIT_OK;
}

int ftlkit_connect(struct ftlkit_handle *handle)
{
	ftlkit_ingest *ingest = handle ? handle->ingest : nullptr;
	if (!ingest)
		return FTLKIT_NOT_INITIALISED;
	const int scripted = scripted_connect.exchange(-1);
	if (scripted > 0)
		return scripted;
	if (ingest->fd >= 0)
		return FTLKIT_ALREADY_CONNECTED;

	std::string host, port;
	if (!split_host(ingest->host, &host, &port))
		return FTLKIT_HOST_NOT_FOUND;
	struct addrinfo hints = {}, *found = nullptr;
	hints.ai_family = AF_UNSPEC;
	hints.ai_socktype = SOCK_STREAM;
	if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
		return FTLKIT_HOST_NOT_FOUND;
	int status = FTLKIT_CONNECT_FAILED;
	int fd = -1;
	// Tries the resolved addresses in turn, IPv4 or IPv6, and stops at the first that connects.
	// The status is used only when none did.
	for (struct addrinfo *a = found; a && fd < 0; a = a->ai_next) {
		fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
		if (fd < 0) {
			status = FTLKIT_NO_SOCKET;
			continue;
		}
		if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
			close(fd);
			fd = -1;
		}
	}
	freeaddrinfo(found);
	if (fd < 0)
		return status;

	// Set before the handshake, which reads and writes through ingest->fd. The reader starts only
	// after an OK, so the two never compete for the reply.
	ingest->fd = fd;
	status = ingest->handshake();
	if (status != FTLKIT_OK) {
		close(fd);
		ingest->fd = -1;
		return status;
	}
	// An earlier disconnect left this true; it must be false before the reader runs, or a lost
	// link would go unreported.
	ingest->leaving = false;
	ingest->reader = std::thread([ingest] { ingest->read_loop(); });
	return FTLKIT_OK;
}

int ftlkit_speed_test(struct ftlkit_handle *handle, int speed_kbps, int duration_ms,
		      struct ftlkit_speed_result *result)
{
	ftlkit_ingest *ingest = handle ? handle->ingest : nullptr;
	*result = {};
	if (!ingest || ingest->fd < 0)
		return FTLKIT_NOT_CONNECTED;

	const std::string padding(kPingPayload - 8, '\0');
	const int64_t start = now_ms();
	// Kilobits per second times milliseconds gives bits, and dividing by 8 gives bytes. 500 kb/s
	// for 1000 ms allows 62500 bytes, so three pings (49152) fit and a fourth (65536) does not.
	const int64_t budget_bytes = (int64_t)speed_kbps * duration_ms / 8;
	int64_t bytes = 0;
	for (int i = 0; i < kMaxPings && bytes + kPingPayload <= budget_bytes; i++) {
		if (now_ms() - start >= duration_ms)
			break;
		uint8_t stamp[8];
		ftl_wire_put64(stamp, (uint64_t)now_ms());
		uint64_t pongs_before;
		{
			std::lock_guard<std::mutex> lock(ingest->mutex);
			// Sampled before the ping goes out; a fast pong could otherwise be counted already and
			// the wait below would miss it.
			pongs_before = ingest->pongs;
		}
		{
			std::lock_guard<std::mutex> lock(ingest->write_mutex);
			if (!ingest->send_frame(FTL_WIRE_PING, stamp, 8,
						(const uint8_t *)padding.data(), padding.size()))
				return FTLKIT_SEND_FAILED;
		}
		bytes += kPingPayload;
		result->packets_sent++;

		std::unique_lock<std::mutex> lock(ingest->mutex);
		const bool answered =
		    ingest->changed.wait_for(lock, std::chrono::milliseconds(1000),
					     [&] { return ingest->pongs != pongs_before; });
		if (!answered) {
			result->packets_lost++;
			continue;
		}
		// If the first ping goes unanswered, initial_rtt_ms stays 0.
		if (result->packets_sent == 1)
			result->initial_rtt_ms = (int)ingest->last_rtt_ms;
		result->final_rtt_ms = (int)ingest->last_rtt_ms;
	}
	const int64_t elapsed = std::max<int64_t>(1, now_ms() - start);
	// Bits per millisecond equal kb/s: 49152 bytes in 400 ms give 983. The minimum of 1 ms avoids
	// a division by zero.
	result->peak_kbps = (int)(bytes * 8 / elapsed);
	return FTLKIT_OK;
}

int ftlkit_update_params(struct ftlkit_handle *handle, const struct ftlkit_params *params)
{
	if (!handle || !handle->ingest || !params)
		return FTLKIT_BAD_PARAMETER;
	// Stored and logged; sending is not paced by it.
	handle->ingest->peak_kbps = params->peak_kbps;
	blog(LOG_INFO, "[ftl kit] peak rate %d kb/s", params->peak_kbps);
	return FTLKIT_OK;
}

int ftlkit_get_status(struct ftlkit_handle *handle, struct ftlkit_message *message, int timeout_ms)
{
	ftlkit_ingest *ingest = handle ? handle->ingest : nullptr;
	if (!ingest)
		return FTLKIT_HANDLE_GONE;
	std::unique_lock<std::mutex> lock(ingest->mutex);
	// Counted under the mutex, so destroy sees this thread and keeps the object until it has left.
	ingest->waiters++;
	ingest->changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
				 [&] { return ingest->gone || !ingest->messages.empty(); });
	int status = FTLKIT_STATUS_TIMEOUT;
	// Checked before the queue: once destroy has begun, messages still queued are no longer
	// delivered.
	if (ingest->gone) {
		status = FTLKIT_HANDLE_GONE;
	} else if (!ingest->messages.empty()) {
		*message = ingest->messages.front();
		ingest->messages.pop_front();
		status = FTLKIT_OK;
	}
	ingest->waiters--;
	ingest->changed.notify_all();
	return status;
}

int ftlkit_send_media(struct ftlkit_handle *handle, enum ftlkit_media type, int64_t dts_usec,
		      const uint8_t *data, int32_t len, int end_of_frame)
{
	ftlkit_ingest *ingest = handle ? handle->ingest : nullptr;
	if (!ingest || len < 0)
		return 0;
	uint8_t prefix[FTL_WIRE_MEDIA_PREFIX];
	prefix[0] = (uint8_t)type;
	prefix[1] = end_of_frame ? 1 : 0;
	ftl_wire_put64(prefix + 2, (uint64_t)dts_usec);

	std::lock_guard<std::mutex> lock(ingest->write_mutex);
	if (!ingest->send_frame(FTL_WIRE_MEDIA, prefix, sizeof(prefix), data, (size_t)len))
		return 0;
	ingest->note_sent(type, len, end_of_frame);
	// The bytes put on the wire, header and prefix included. A return of 0 means that nothing was
	// accepted or the send failed.
	return FTL_WIRE_HEADER_SIZE + FTL_WIRE_MEDIA_PREFIX + len;
}

int ftlkit_disconnect(struct ftlkit_handle *handle)
{
	ftlkit_ingest *ingest = handle ? handle->ingest : nullptr;
	if (!ingest || ingest->fd < 0)
		return FTLKIT_NOT_CONNECTED;
	// The order matters: mark the end as wanted, say goodbye, shut down to wake the reader, join
	// it, and only then close. Closing earlier could let the reader use a descriptor number that
	// had been given to something else.
	ingest->leaving = true;
	{
		std::lock_guard<std::mutex> lock(ingest->write_mutex);
		// The result is ignored, as the link may be dead already and is taken down either way.
		ingest->send_frame(FTL_WIRE_BYE, nullptr, 0, nullptr, 0);
	}
	ingest->close_link();
	if (ingest->reader.joinable())
		ingest->reader.join();
	{
		std::lock_guard<std::mutex> lock(ingest->write_mutex);
		close(ingest->fd);
		ingest->fd = -1;
	}
	ingest->post_disconnected(FTLKIT_REASON_REQUESTED, FTLKIT_OK);
	return FTLKIT_OK;
}

int ftlkit_destroy(struct ftlkit_handle *handle)
{
	ftlkit_ingest *ingest = handle ? handle->ingest : nullptr;
	if (!ingest)
		return FTLKIT_NOT_INITIALISED;
	if (ingest->fd >= 0)
		ftlkit_disconnect(handle);
	{
		// Wakes threads waiting for a status and lets them leave, since they still use the mutex
		// and condition variable inside the object. The lock is released before the delete.
		std::unique_lock<std::mutex> lock(ingest->mutex);
		ingest->gone = true;
		ingest->changed.notify_all();
		ingest->changed.wait(lock, [&] { return ingest->waiters == 0; });
	}
	delete ingest;
	handle->ingest = nullptr;
	return FTLKIT_OK;
}

// Returns string literals, which the caller must not free; unknown codes get a text too, never
// null.
const char *ftlkit_status_text(int status)
{
	switch (status) {
	case FTLKIT_OK:
		return "success";
	case FTLKIT_NOT_INITIALISED:
		return "not initialised";
	case FTLKIT_OUT_OF_MEMORY:
		return "out of memory";
	case FTLKIT_BAD_PARAMETER:
		return "bad parameter";
	case FTLKIT_NO_SOCKET:
		return "no socket";
	case FTLKIT_HOST_NOT_FOUND:
		return "ingest host not found";
	case FTLKIT_ALREADY_CONNECTED:
		return "already connected";
	case FTLKIT_NOT_CONNECTED:
		return "not connected";
	case FTLKIT_CONNECT_FAILED:
		return "connection to the ingest failed";
	case FTLKIT_HANDSHAKE_FAILED:
		return "handshake failed";
	case FTLKIT_REPLY_TIMEOUT:
		return "the ingest did not answer";
	case FTLKIT_BAD_REPLY:
		return "the ingest's answer was not understood";
	case FTLKIT_INGEST_REFUSED:
		return "the ingest refused the stream";
	case FTLKIT_SEND_FAILED:
		return "send failed";
	case FTLKIT_BAD_STREAM_KEY:
		return "invalid stream key";
	case FTLKIT_INGEST_BUSY:
		return "the ingest is busy";
	case FTLKIT_INGEST_CLOSED:
		return "the ingest closed the connection";
	case FTLKIT_STATUS_TIMEOUT:
		return "no status within the time-out";
	case FTLKIT_STATUS_EMPTY:
		return "no status queued";
	case FTLKIT_HANDLE_GONE:
		return "the handle is gone";
	case FTLKIT_INGEST_NOT_FOUND:
		return "no ingest at that address";
	case FTLKIT_LINK_LOST:
		return "the link to the ingest was lost";
	case FTLKIT_INTERNAL_ERROR:
		return "internal error";
	case FTLKIT_STREAM_NOT_LIVE:
		return "the channel is not live";
	default:
		return "unknown status";
	}
}

void ftlkit_script_connect_status(int status)
{
	scripted_connect = status;
}

void ftlkit_script_message(struct ftlkit_handle *handle, const struct ftlkit_message *message)
{
	// Goes through the same queue as real messages, so ftlkit_get_status delivers it in order and
	// a waiting thread wakes up.
	if (handle && handle->ingest && message)
		handle->ingest->post(*message);
}

} // extern "C"

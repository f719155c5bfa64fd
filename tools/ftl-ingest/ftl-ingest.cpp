// The test ingest: accept loop, key check and the frame reader.
#include "ftl-ingest.h"
#include "ftl-wire.h"
#include "peer-process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// One worker thread serves clients one after another: run() accepts a connection, check_key()
// reads its opening line, and serve() handles frames until the session ends. Video units go to the
// output file, and counters record what happened for other threads to read. The wake pipe is
// polled alongside the listener and the client reads, so stop() can interrupt those waits. stop()
// joins the thread before closing the descriptors it uses.
constexpr size_t kMaxLine = 512;
constexpr int kLineTimeoutMs = 5000;

// Non-zero flags select send(), where MSG_NOSIGNAL turns a vanished peer into an error instead of
// a SIGPIPE. Zero selects write(), needed for the output file because send() works only on
// sockets. Short writes are continued from where they stopped.
bool write_all(int fd, const void *data, size_t len, int flags = MSG_NOSIGNAL)
{
	const char *p = static_cast<const char *>(data);
	while (len) {
		const ssize_t n = flags ? send(fd, p, len, flags) : write(fd, p, len);
		if (n <= 0)
			return false;
		p += n;
		len -= (size_t)n;
	}
	return true;
}

/* Reads exactly len bytes unless the client goes or the ingest is told to stop. */
bool read_all(int fd, int wake, uint8_t *buf, size_t len)
{
	while (len) {
		struct pollfd fds[2] = {{wake, POLLIN, 0}, {fd, POLLIN, 0}};
		if (poll(fds, 2, -1) < 0 || fds[0].revents)
			return false;
		const ssize_t n = recv(fd, buf, len, 0);
		if (n <= 0)
			return false;
		buf += n;
		len -= (size_t)n;
	}
	return true;
}

} // namespace

bool FtlIngest::start()
{
	file_ = open(options_.h264_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	// On failure the descriptors opened so far stay in the members, and stop() closes them.
	if (file_ < 0 || listener_ < 0 || pipe(wake_) != 0)
		return false;
	const int on = 1;
	setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
	port_ = peer::listen_loopback(listener_, options_.port);
	if (!port_)
		return false;
	thread_ = std::thread([this] { run(); });
	return true;
}

void FtlIngest::stop()
{
	if (thread_.joinable()) {
		const char byte = 0;
		(void)!write(wake_[1], &byte, 1);
		thread_.join();
	}
	for (int *fd : {&listener_, &wake_[0], &wake_[1], &file_}) {
		if (*fd >= 0)
			close(*fd);
		*fd = -1;
	}
}

bool FtlIngest::wait_sessions_ended(int n, int timeout_ms) const
{
	const auto deadline =
	    std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
	// Refused connections count as ended sessions too.
	while (ended_.load() < n) {
		if (std::chrono::steady_clock::now() >= deadline)
			return false;
		usleep(10000);
	}
	return true;
}

void FtlIngest::run()
{
	for (;;) {
		struct pollfd fds[2] = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
		if (poll(fds, 2, -1) < 0 || fds[0].revents)
			return;
		const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
		if (client < 0)
			continue;
		if (check_key(client)) {
			sessions_++;
			serve(client);
		} else {
			refused_++;
		}
		close(client);
		// Raised last, after the close, so a waiter that sees the new value also finds this
		// session's other counters final.
		ended_++;
	}
}

bool FtlIngest::check_key(int client)
{
	std::string line;
	char c;
	while (line.size() < kMaxLine) {
		struct pollfd fds[2] = {{wake_[0], POLLIN, 0}, {client, POLLIN, 0}};
		if (poll(fds, 2, kLineTimeoutMs) <= 0 || fds[0].revents)
			return false;
		// Reading one byte at a time leaves whatever follows the newline in the socket for
		// serve().
		if (recv(client, &c, 1, 0) != 1)
			return false;
		if (c == '\n')
			break;
		line += c;
	}
	const std::string expected = "TAVI-FTL " + options_.key;
	// An empty configured key refuses every client, even one that sends the bare prefix.
	const bool ok = !options_.key.empty() && line == expected;
	const char *reply = ok ? "OK\n" : "BADKEY\n";
	return write_all(client, reply, strlen(reply)) && ok;
}

void FtlIngest::serve(int client)
{
	static const uint8_t kStartCode[4] = {0, 0, 0, 1};
	std::vector<uint8_t> payload;
	int frames = 0;
	for (;;) {
		uint8_t header[FTL_WIRE_HEADER_SIZE];
		if (!read_all(client, wake_[0], header, sizeof(header)))
			return;
		const uint32_t len = ftl_wire_get32(header + 1);
		// The header is a type byte followed by a 32-bit length, which is checked before the
		// buffer is sized from it.
		if (len > FTL_WIRE_MAX_PAYLOAD)
			return;
		payload.resize(len);
		if (len && !read_all(client, wake_[0], payload.data(), len))
			return;

		switch (header[0]) {
		case FTL_WIRE_PING: {
			// The first 8 bytes are echoed in the reply; a longer ping is accepted and the rest
			// ignored.
			if (len < 8)
				return;
			uint8_t pong[FTL_WIRE_HEADER_SIZE + 8];
			pong[0] = FTL_WIRE_PONG;
			ftl_wire_put32(pong + 1, 8);
			memcpy(pong + FTL_WIRE_HEADER_SIZE, payload.data(), 8);
			if (!write_all(client, pong, sizeof(pong)))
				return;
			break;
		}
		case FTL_WIRE_MEDIA: {
			if (len < FTL_WIRE_MEDIA_PREFIX)
				return;
			const uint8_t *unit = payload.data() + FTL_WIRE_MEDIA_PREFIX;
			const size_t unit_len = len - FTL_WIRE_MEDIA_PREFIX;
			if (payload[0] == 0) {
				opus_packets_++;
				break;
			}
			// A start code before each unit makes the file an H.264 Annex B byte stream.
			if (!write_all(file_, kStartCode, sizeof(kStartCode), 0) ||
			    !write_all(file_, unit, unit_len, 0))
				return;
			video_units_++;
			// A frame may span several units. Three units with this byte set only on the last
			// count as three units and one frame.
			if (payload[1]) {
				video_frames_++;
				// frames is local, so the limit applies per session, and 0 disables it. With 3,
				// the third frame is still written before the connection is dropped.
				if (options_.drop_after_frames &&
				    ++frames >= options_.drop_after_frames)
					return;
			}
			break;
		}
		case FTL_WIRE_BYE:
			goodbyes_++;
			return;
		default:
			return;
		}
	}
}

// The pacing relay: a poll loop that refills a byte budget every few milliseconds and
// reads from the client only while budget is left.
#include "pacing-relay.h"
#include "peer-process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace
{

constexpr int kSmallBuffer = 8192;

void small_receive_buffer(int fd)
{
	const int size = kSmallBuffer;
	setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
}

bool write_all(int fd, const char *data, size_t len)
{
	while (len) {
		const ssize_t n = send(fd, data, len, MSG_NOSIGNAL);
		if (n <= 0)
			return false;
		data += n;
		len -= (size_t)n;
	}
	return true;
}

} // namespace

bool PacingRelay::start()
{
	listener_ = socket(AF_INET, SOCK_STREAM, 0);
	if (listener_ < 0 || pipe(wake_) != 0)
		return false;
	/* Accepted sockets inherit both, which must be set before the handshake.  The
	 * small receive buffer limits the window the client may fill; the small segment
	 * size keeps the client's kernel from sizing its send buffer for loopback's 64 KiB
	 * segments (megabytes that would take many seconds to fill). */
	small_receive_buffer(listener_);
	const int segment = 1200;
	setsockopt(listener_, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof(segment));
	port_ = peer::listen_loopback(listener_);
	if (!port_)
		return false;
	thread_ = std::thread([this] { run(); });
	return true;
}

void PacingRelay::stop()
{
	if (thread_.joinable()) {
		const char byte = 0;
		(void)!write(wake_[1], &byte, 1);
		thread_.join();
	}
	for (int *fd : {&listener_, &wake_[0], &wake_[1]}) {
		if (*fd >= 0)
			close(*fd);
		*fd = -1;
	}
}

void PacingRelay::run()
{
	for (;;) {
		struct pollfd fds[2] = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
		if (poll(fds, 2, -1) < 0 || fds[0].revents)
			return;
		const int client = accept(listener_, nullptr, nullptr);
		if (client < 0)
			continue;
		relay(client);
		close(client);
		if (poll(fds, 1, 0) > 0)
			return;
	}
}

void PacingRelay::relay(int client)
{
	const int server = socket(AF_INET, SOCK_STREAM, 0);
	const struct sockaddr_in addr = peer::loopback(target_port_);
	if (server < 0 || connect(server, (const struct sockaddr *)&addr, sizeof(addr)) != 0) {
		if (server >= 0)
			close(server);
		return;
	}
	small_receive_buffer(server);

	using clock = std::chrono::steady_clock;
	constexpr int kTickMs = 10;
	long long budget = 0;
	auto last = clock::now();
	char buf[16384];
	for (;;) {
		const auto now = clock::now();
		const long long elapsed_us =
		    std::chrono::duration_cast<std::chrono::microseconds>(now - last).count();
		last = now;
		const long long pace = bytes_per_second_.load();
		budget = std::min(std::max(1LL, pace / 10), budget + elapsed_us * pace / 1000000);

		struct pollfd fds[3] = {{wake_[0], POLLIN, 0},
					{server, POLLIN, 0},
					{client, (short)(budget > 0 ? POLLIN : 0), 0}};
		if (poll(fds, 3, kTickMs) < 0 || fds[0].revents)
			break;
		if (fds[1].revents) {
			const ssize_t n = recv(server, buf, sizeof(buf), 0);
			if (n <= 0 || !write_all(client, buf, (size_t)n))
				break;
		}
		if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) {
			const size_t want = (size_t)std::min<long long>(budget, sizeof(buf));
			const ssize_t n = recv(client, buf, want, 0);
			if (n <= 0 || !write_all(server, buf, (size_t)n))
				break;
			budget -= n;
			forwarded_ += n;
		}
	}
	close(server);
}

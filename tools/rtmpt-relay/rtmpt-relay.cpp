/* RTMPT relay for tests: HTTP tunnel requests on 127.0.0.1 carried to a plain RTMP server.
 * Usage: rtmpt-relay <backend-port> <port-file>   (see README.md) */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

namespace
{

// Accepts keep-alive HTTP connections on the loopback interface and turns their POST requests into
// reads and writes on one backend TCP connection per tunnel session. A detached thread runs
// serve() for a client connection, cuts requests out of the byte stream and sends back what
// handle() returns. Sessions live in a shared map keyed by id, so the requests of one tunnel may
// arrive over different client connections. sessions_mutex guards that map, and the mutex inside a
// session keeps its backend traffic in request order.
constexpr size_t max_reply = 8191;
// How long an "idle" request may wait for the backend's first byte; "send" does not wait.
constexpr int idle_wait_ms = 100;

// Held by shared_ptr from the map and from running requests, so the backend socket closes only
// when the last of them lets go.
struct Session {
	int fd = -1;
	std::mutex mutex;
	~Session()
	{
		if (fd >= 0)
			close(fd);
	}
};

std::mutex sessions_mutex;
std::map<std::string, std::shared_ptr<Session>> sessions;
int backend_port = 0;

bool send_all(int fd, const std::string &data)
{
	size_t done = 0;
	while (done < data.size()) {
		// send() may take only part of the data, hence the loop; MSG_NOSIGNAL turns a closed peer
		// into an error return instead of SIGPIPE.
		ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
		if (n <= 0)
			return false;
		done += (size_t)n;
	}
	return true;
}

int connect_backend()
{
	int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	struct sockaddr_in addr = {};
	addr.sin_family = AF_INET;
	addr.sin_port = htons((uint16_t)backend_port);
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	if (connect(fd, (struct sockaddr *)&addr, sizeof(addr)) != 0) {
		close(fd);
		return -1;
	}
	return fd;
}

/* What the backend has sent, up to max_reply bytes, waiting up to wait_ms for a first byte. */
std::string drain(int fd, int wait_ms)
{
	std::string out;
	struct pollfd pfd = {fd, POLLIN, 0};
	if (poll(&pfd, 1, wait_ms) <= 0)
		return out;
	char buf[max_reply];
	while (out.size() < max_reply) {
		// After the first byte only what is already queued is taken. An empty queue, an end of
		// stream and an error all end the loop, so the caller sees just fewer bytes.
		ssize_t n = recv(fd, buf, max_reply - out.size(), MSG_DONTWAIT);
		if (n <= 0)
			break;
		out.append(buf, (size_t)n);
	}
	return out;
}

std::string reply(int status, const std::string &body)
{
	std::string head = status == 200 ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
	// The length comes from size(), so zero bytes inside the body count and travel like others.
	return head +
	       "Content-Type: application/x-fcs\r\nContent-Length: " + std::to_string(body.size()) +
	       "\r\nConnection: Keep-Alive\r\n\r\n" + body;
}

std::string new_id()
{
	static std::mt19937_64 rng{std::random_device{}()};
	// Sixteen hex digits and the terminating null.
	char buf[17];
	snprintf(buf, sizeof(buf), "%016llx", (unsigned long long)rng());
	return buf;
}

std::string handle(const std::string &path, const std::string &body)
{
	/* "/open/1", "/send/<id>/<n>", "/idle/<id>/<n>", "/close/<id>/<n>" */
	size_t s1 = path.find('/', 1);
	// For "/send/ab/3", s1 is 5 and cmd "send"; s2 is then 8 and the id "ab". The number after it
	// is not used.
	std::string cmd = path.substr(1, s1 == std::string::npos ? std::string::npos : s1 - 1);
	if (cmd == "open") {
		auto session = std::make_shared<Session>();
		session->fd = connect_backend();
		if (session->fd < 0)
			return reply(404, "");
		std::string id = new_id();
		std::lock_guard<std::mutex> lock(sessions_mutex);
		sessions[id] = session;
		return reply(200, id + "\n");
	}
	size_t s2 = s1 == std::string::npos ? std::string::npos : path.find('/', s1 + 1);
	if (s2 == std::string::npos)
		return reply(404, "");
	std::string id = path.substr(s1 + 1, s2 - s1 - 1);
	std::shared_ptr<Session> session;
	{
		std::lock_guard<std::mutex> lock(sessions_mutex);
		auto it = sessions.find(id);
		if (it == sessions.end())
			return reply(404, "");
		session = it->second;
		// Erased under the map's lock, so later requests with this id get 404, while a request
		// already holding the session can finish.
		if (cmd == "close")
			sessions.erase(it);
	}
	// Taken after the map's lock is released, so a waiting "idle" holds up only its own session.
	// Declared after session, it also unlocks before the session can be destroyed.
	std::lock_guard<std::mutex> lock(session->mutex);
	if (cmd == "close") {
		shutdown(session->fd, SHUT_WR);
		// A body of one zero byte; built from a plain literal it would be an empty string.
		return reply(200, std::string(1, '\0'));
	}
	if (cmd == "send" && !send_all(session->fd, body))
		return reply(404, "");
	if (cmd != "send" && cmd != "idle")
		return reply(404, "");
	// One byte of value 1 goes before the backend's data, so a full reply has 1 + 8191 = 8192
	// bytes.
	return reply(200,
		     std::string(1, '\x01') + drain(session->fd, cmd == "idle" ? idle_wait_ms : 0));
}

bool read_exact(int fd, char *buf, size_t n)
{
	while (n > 0) {
		ssize_t got = recv(fd, buf, n, 0);
		if (got <= 0)
			return false;
		buf += got;
		n -= (size_t)got;
	}
	return true;
}

void serve(int fd)
{
	// Bytes received but not yet used; they carry over to the next round, as a read can end inside
	// a request or run into the next one.
	std::string pending;
	char buf[16384];
	for (;;) {
		size_t end = pending.find("\r\n\r\n");
		if (end == std::string::npos) {
			ssize_t n = recv(fd, buf, sizeof(buf), 0);
			if (n <= 0 || pending.size() > 65536)
				break;
			pending.append(buf, (size_t)n);
			continue;
		}
		std::string head = pending.substr(0, end + 4);
		pending.erase(0, end + 4);
		size_t length = 0;
		for (size_t pos = 0; (pos = head.find("\r\n", pos)) != std::string::npos;) {
			// Steps past the line end to the start of the next header; after the last one this is
			// the string's terminating null, which matches nothing.
			pos += 2;
			if (strncasecmp(head.c_str() + pos, "content-length:", 15) == 0)
				length = strtoul(head.c_str() + pos + 15, nullptr, 10);
		}
		if (length > (1u << 24))
			break;
		std::string body = pending.substr(0, length);
		pending.erase(0, body.size());
		// With a length of 100 and 40 bytes already pending, the other 60 are read straight from
		// the socket.
		if (body.size() < length) {
			std::string rest(length - body.size(), '\0');
			if (!read_exact(fd, &rest[0], rest.size()))
				break;
			body += rest;
		}
		size_t sp1 = head.find(' ');
		size_t sp2 = head.find(' ', sp1 + 1);
		if (head.compare(0, 5, "POST ") != 0 || sp2 == std::string::npos)
			break;
		if (!send_all(fd, handle(head.substr(sp1 + 1, sp2 - sp1 - 1), body)))
			break;
	}
	close(fd);
}

} // namespace

int main(int argc, char **argv)
{
	if (argc < 3) {
		fprintf(stderr, "usage: %s <backend-port> <port-file>\n", argv[0]);
		return 2;
	}
	signal(SIGPIPE, SIG_IGN);
	backend_port = atoi(argv[1]);

	int lfd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	struct sockaddr_in addr = {};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	if (bind(lfd, (struct sockaddr *)&addr, sizeof(addr)) != 0 || listen(lfd, 16) != 0)
		return 1;
	// The port was bound as 0, so the kernel chose one; getsockname() tells which.
	socklen_t len = sizeof(addr);
	getsockname(lfd, (struct sockaddr *)&addr, &len);

	std::string tmp = std::string(argv[2]) + ".tmp";
	FILE *f = fopen(tmp.c_str(), "w");
	if (!f)
		return 1;
	fprintf(f, "%d\n", ntohs(addr.sin_port));
	fclose(f);
	// Renamed into place when complete, so a reader waiting for the port file never sees it half
	// written. The socket is already listening by then.
	rename(tmp.c_str(), argv[2]);

	for (;;) {
		int fd = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
		if (fd < 0)
			continue;
		/* One thread per tunnel connection; it ends with its connection. */
		std::thread(serve, fd).detach();
	}
}

/* The independent far end of RTMP connections used by the client tests. */
#include "rtmp-peer.h"

#include "amf.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>

namespace peer
{

// Plays the server end of RTMP for the client tests. ScriptServer accepts clients on a thread and
// hands each to a handler as a Conn, which does the handshake and then turns chunks into messages
// and back. Chunk sizes are tracked separately for each direction and change when a Set Chunk Size
// message passes. The amf_ functions build command bodies and decode_command takes them apart.
Conn::~Conn()
{
	close_now();
}

void Conn::close_now()
{
	if (fd_ >= 0)
		close(fd_);
	// The -1 makes a second close harmless and lets read_exact fail at once.
	fd_ = -1;
}

bool Conn::read_exact(void *buf, size_t n, int timeout_ms)
{
	char *p = (char *)buf;
	// One deadline covers all n bytes, so a peer that sends slowly cannot stretch the wait.
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
	while (n > 0) {
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
				deadline - std::chrono::steady_clock::now())
				.count();
		if (left <= 0 || fd_ < 0)
			return false;
		struct pollfd pfd = {fd_, POLLIN, 0};
		// A time-out or an interrupted poll goes back to the deadline check, which decides whether
		// to give up.
		if (poll(&pfd, 1, (int)left) <= 0)
			continue;
		ssize_t got = recv(fd_, p, n, 0);
		if (got <= 0)
			return false;
		p += got;
		n -= (size_t)got;
	}
	return true;
}

bool Conn::write_all(const void *buf, size_t n)
{
	const char *p = (const char *)buf;
	while (n > 0) {
		// MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
		// SIGPIPE that would end the test process.
		ssize_t got = send(fd_, p, n, MSG_NOSIGNAL);
		if (got <= 0)
			return false;
		p += got;
		n -= (size_t)got;
	}
	return true;
}

bool Conn::accept_handshake(uint8_t type, bool echo)
{
	std::string c0c1(1537, '\0');
	if (!read_exact(&c0c1[0], c0c1.size()))
		return false;
	c1 = c0c1.substr(1);
	s1.assign(1536, '\0');
	// Bytes 0 to 7 stay zero; the pattern after them lets a test compare the client's C2 with s1.
	for (size_t i = 8; i < s1.size(); i++)
		s1[i] = (char)(i * 7);
	std::string s2 = echo ? c1 : std::string(1536, 'x');
	std::string out = std::string(1, (char)type) + s1 + s2;
	if (!write_all(out))
		return false;
	c2.assign(1536, '\0');
	return read_exact(&c2[0], c2.size());
}

// Chunks of different streams may interleave, so partial messages are kept per chunk stream id
// until one is complete. The time-out applies to the first byte of each chunk, not to the whole
// message; the other reads use the default.
bool Conn::read_message(Message &m, int timeout_ms)
{
	for (;;) {
		uint8_t b0;
		if (!read_exact(&b0, 1, timeout_ms))
			return false;
		// The top two bits are the format and the low six the id: 0xC3 is format 3 on stream 3.
		// Ids 0 and 1 announce one or two more id bytes.
		int fmt = b0 >> 6;
		int csid = b0 & 0x3f;
		if (csid == 0) {
			uint8_t b;
			if (!read_exact(&b, 1))
				return false;
			csid = b + 64;
		} else if (csid == 1) {
			uint8_t b[2];
			if (!read_exact(b, 2))
				return false;
			csid = b[0] + 256 * b[1] + 64;
		}
		Stream &st = streams_[csid];
		static const int sizes[4] = {11, 7, 3, 0};
		uint8_t h[11];
		if (sizes[fmt] && !read_exact(h, (size_t)sizes[fmt]))
			return false;
		// The format list is cleared when a message completes, so an empty one marks the first
		// chunk of the next.
		bool new_message = st.body.size() == 0 && st.formats.empty();
		uint32_t ts_field = 0;
		if (fmt <= 2)
			ts_field = (uint32_t)h[0] << 16 | h[1] << 8 | h[2];
		if (fmt <= 1) {
			st.len = (uint32_t)h[3] << 16 | h[4] << 8 | h[5];
			st.type = h[6];
		}
		// This field is little-endian on the wire, unlike the others, so copying it raw gives the
		// number on a little-endian host.
		if (fmt == 0)
			memcpy(&st.msid, h + 7, 4);
		// 0xFFFFFF announces a four-byte timestamp after the header. A format 3 chunk is read with
		// one only if it starts a message and the stream's last full or partial header had it.
		bool ext = fmt <= 2 ? ts_field == 0xFFFFFF : (new_message && st.ext);
		uint32_t ts = ts_field;
		if (ext) {
			uint8_t e[4];
			if (!read_exact(e, 4))
				return false;
			ts = (uint32_t)e[0] << 24 | e[1] << 16 | e[2] << 8 | e[3];
		}
		if (fmt <= 2)
			st.ext = ext;
		// Only the first chunk moves the clock. Format 0 at 1000, then format 1 with delta 40,
		// then a new message in format 3 give 1000, 1040 and 1080.
		if (new_message) {
			if (fmt == 0)
				st.ts = ts;
			else if (fmt <= 2)
				st.ts += (st.delta = ts);
			else
				st.ts += st.delta;
		}
		st.formats.push_back(fmt);
		// With a length of 300 and chunks of 128, the reads are 128, 128 and 44 bytes.
		uint32_t want = st.len - (uint32_t)st.body.size();
		uint32_t n = want < in_chunk ? want : in_chunk;
		std::string chunk(n, '\0');
		if (n && !read_exact(&chunk[0], n))
			return false;
		st.body += chunk;
		if (st.body.size() == st.len) {
			m.csid = csid;
			m.type = st.type;
			m.timestamp = st.ts;
			m.msid = st.msid;
			m.body = st.body;
			m.formats = st.formats;
			st.body.clear();
			st.formats.clear();
			// The new size holds from the next chunk on, for every stream; the message itself
			// still goes to the caller.
			if (m.type == 1 && m.body.size() >= 4)
				in_chunk = be32(m.body, 0);
			return true;
		}
	}
}

bool Conn::read_until(uint8_t type, Message &m, int timeout_ms)
{
	// The time-out starts afresh for each message, so skipped messages can prolong the wait.
	while (read_message(m, timeout_ms)) {
		if (m.type == type)
			return true;
		seen.push_back(m);
	}
	return false;
}

std::string basic_header(int fmt, int csid)
{
	std::string h;
	if (csid < 64) {
		h += (char)(fmt << 6 | csid);
	} else if (csid < 320) {
		h += (char)(fmt << 6);
		h += (char)(csid - 64);
	} else {
		// The two-byte form puts the low byte first: id 400 is 336 past 64, sent as 50 01.
		h += (char)(fmt << 6 | 1);
		h += (char)((csid - 64) & 0xff);
		h += (char)((csid - 64) >> 8);
	}
	return h;
}

bool Conn::send_message(int csid, uint8_t type, uint32_t msid, uint32_t ts, const std::string &body)
{
	std::string out = basic_header(0, csid);
	// A timestamp of 0x01000000 does not fit in 24 bits, so FF FF FF goes here and 01 00 00 00
	// after the header.
	uint32_t tsf = ts >= 0xFFFFFF ? 0xFFFFFF : ts;
	char h[11] = {
	    (char)(tsf >> 16),        (char)(tsf >> 8),  (char)tsf, (char)(body.size() >> 16),
	    (char)(body.size() >> 8), (char)body.size(), (char)type};
	memcpy(h + 7, &msid, 4);
	out.append(h, 11);
	if (tsf == 0xFFFFFF) {
		char e[4] = {(char)(ts >> 24), (char)(ts >> 16), (char)(ts >> 8), (char)ts};
		out.append(e, 4);
	}
	size_t pos = 0;
	// The body runs at least once, so an empty message still sends its header.
	do {
		size_t n = std::min<size_t>(out_chunk, body.size() - pos);
		if (pos)
			out += basic_header(3, csid);
		out += body.substr(pos, n);
		pos += n;
	} while (pos < body.size());
	// The size changes after the message has been cut up, so it is itself sent in chunks of the
	// old size.
	if (type == 1 && body.size() >= 4)
		out_chunk = be32(body, 0);
	return write_all(out);
}

uint32_t be32(const std::string &s, size_t at)
{
	// The casts to uint8_t stop bytes of 0x80 and above from being sign-extended. The caller must
	// make sure four bytes exist at this position.
	return (uint32_t)(uint8_t)s[at] << 24 | (uint32_t)(uint8_t)s[at + 1] << 16 |
	       (uint32_t)(uint8_t)s[at + 2] << 8 | (uint8_t)s[at + 3];
}

ScriptServer::ScriptServer(Handler handler, int connections)
{
	listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	struct sockaddr_in addr = {};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	// The port was left at 0, so the system picks a free one and getsockname reads it back.
	// Listening starts before the thread does, so a client may connect as soon as the constructor
	// returns.
	bind(listen_fd_, (struct sockaddr *)&addr, sizeof(addr));
	socklen_t len = sizeof(addr);
	getsockname(listen_fd_, (struct sockaddr *)&addr, &len);
	port_ = ntohs(addr.sin_port);
	listen(listen_fd_, 4);

	int lfd = listen_fd_;
	thread_ = std::thread([this, lfd, handler, connections] {
		for (int i = 0; i < connections; i++) {
			struct pollfd pfd = {lfd, POLLIN, 0};
			// A client that never comes ends the thread after ten seconds instead of blocking the
			// join.
			if (poll(&pfd, 1, 10000) <= 0)
				break;
			int fd = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
			if (fd < 0)
				break;
			// The Conn owns the socket, so the connection closes when the handler returns, before
			// the next client is accepted.
			Conn conn(fd);
			handler(conn, i);
		}
		// This is also reached when accepting fails or times out, so it does not prove that every
		// client came.
		done_ = true;
	});
}

bool ScriptServer::wait(int timeout_ms)
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
	while (!done_ && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	return done_;
}

ScriptServer::~ScriptServer()
{
	// The thread still polls the listening socket, so it must end before the socket is closed.
	if (thread_.joinable())
		thread_.join();
	if (listen_fd_ >= 0)
		close(listen_fd_);
}

namespace
{

template <typename F> std::string encode(size_t room, F fn)
{
	std::string buf(room, '\0');
	char *end = fn(&buf[0], &buf[0] + room);
	// An encoder that runs out of room returns null, which becomes an empty string here.
	return end ? buf.substr(0, (size_t)(end - &buf[0])) : std::string();
}

TextRef tr(const std::string &s)
{
	// The reference borrows the string's memory, so the string must outlive it.
	return TextRef{(char *)s.data(), (int32_t)s.size()};
}

} // namespace

std::string amf_str(const std::string &s)
{
	TextRef t = tr(s);
	return encode(s.size() + 8, [&](char *p, char *e) { return AMF_WriteString(p, e, &t); });
}

std::string amf_num(double v)
{
	return encode(9, [&](char *p, char *e) { return AMF_WriteNumber(p, e, v); });
}

std::string amf_bool(bool v)
{
	return encode(2, [&](char *p, char *e) { return AMF_WriteBoolean(p, e, v); });
}

std::string amf_null()
{
	return std::string(1, (char)AMF_NULL);
}

std::string amf_obj(const std::vector<std::pair<std::string, std::string>> &props)
{
	std::string out(1, (char)AMF_OBJECT);
	for (const auto &p : props) {
		TextRef name = tr(p.first);
		// "#3" is sent as the number 3, so a string value cannot itself start with "#".
		if (!p.second.empty() && p.second[0] == '#') {
			double v = atof(p.second.c_str() + 1);
			out += encode(p.first.size() + 16, [&](char *b, char *e) {
				return AMF_WriteNamedNumber(b, e, &name, v);
			});
		} else {
			TextRef v = tr(p.second);
			out += encode(p.first.size() + p.second.size() + 16, [&](char *b, char *e) {
				return AMF_WriteNamedString(b, e, &name, &v);
			});
		}
	}
	// An empty name and the end marker close the object; the explicit length keeps the zero bytes.
	out += std::string("\0\0\x09", 3);
	return out;
}

std::string amf_status(const std::string &level, const std::string &code,
		       const std::string &description)
{
	return amf_obj({{"level", level}, {"code", code}, {"description", description}});
}

bool decode_command(const std::string &body, Command &c)
{
	AMFObj obj;
	if (AMF_DecodeObject(&obj, body.data(), (int)body.size(), false) < 0) {
		AMF_Clear(&obj);
		return false;
	}
	// Values are appended to c without clearing it first, so pass a fresh Command. Nulls and
	// booleans at this level are dropped.
	for (int i = 0; i < obj.count; i++) {
		const AMFProp &p = obj.props[i];
		std::string text = p.type == AMF_STRING && p.u.text.ptr
				       ? std::string(p.u.text.ptr, (size_t)p.u.text.len)
				       : "";
		if (i == 0) {
			c.name = text;
		} else if (i == 1) {
			c.txn = p.u.number;
		} else if (p.type == AMF_STRING) {
			c.strings.push_back(text);
		} else if (p.type == AMF_NUMBER) {
			c.numbers.push_back(p.u.number);
		} else if (p.type == AMF_OBJECT && c.object.empty()) {
			for (int j = 0; j < p.u.object.count; j++) {
				const AMFProp &q = p.u.object.props[j];
				std::string name(q.name.ptr ? q.name.ptr : "", (size_t)q.name.len);
				if (q.type == AMF_STRING)
					c.object[name] = std::string(
					    q.u.text.ptr ? q.u.text.ptr : "", (size_t)q.u.text.len);
				else
					c.object[name] = std::to_string(q.u.number);
			}
		}
	}
	// The text was copied into std::string above, so the decoded object can go.
	AMF_Clear(&obj);
	return true;
}

} // namespace peer

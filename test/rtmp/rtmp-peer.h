/* The far end of an RTMP connection, written independently of the library: bounded
 * socket reads and writes, a chunk reader and writer of its own, and a scripted server
 * on 127.0.0.1 that runs one function per accepted connection. */
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace peer
{

/* One message as the peer reads it, with the header format of each of its chunks. */
struct Message {
	int csid = 0;
	uint8_t type = 0;
	uint32_t timestamp = 0; /* absolute */
	uint32_t msid = 0;
	std::string body;
	std::vector<int> formats;
};

class Conn
{
      public:
	explicit Conn(int fd) : fd_(fd) {}
	~Conn();
	Conn(const Conn &) = delete;
	Conn &operator=(const Conn &) = delete;

	int fd() const { return fd_; }
	/* Reads exactly n bytes within timeout_ms; false on time-out, close or error. */
	bool read_exact(void *buf, size_t n, int timeout_ms = 5000);
	bool write_all(const void *buf, size_t n);
	bool write_all(const std::string &s) { return write_all(s.data(), s.size()); }
	void close_now();

	/* Server side of the plain handshake: reads C0+C1, sends S0 (type), S1, S2 (an echo of
	 * C1 unless echo is false), reads C2.  c1 and c2 receive what the client sent. */
	bool accept_handshake(uint8_t type = 3, bool echo = true);
	std::string c1, c2, s1;

	/* Reads the next complete message (chunk size follows the client's Set Chunk Size). */
	bool read_message(Message &m, int timeout_ms = 5000);
	/* Reads messages until one of this type (others are kept in `seen`). */
	bool read_until(uint8_t type, Message &m, int timeout_ms = 5000);
	std::vector<Message> seen;

	/* Sends a message as format 0 then format-3 continuations with out_chunk bytes each. */
	bool send_message(int csid, uint8_t type, uint32_t msid, uint32_t ts,
			  const std::string &body);
	uint32_t out_chunk = 128;
	uint32_t in_chunk = 128;

      private:
	int fd_;
	struct Stream {
		uint8_t type = 0;
		uint32_t len = 0;
		uint32_t msid = 0;
		uint32_t ts = 0;    /* absolute timestamp of the message */
		uint32_t delta = 0; /* last delta, reused by format 3 */
		bool ext = false;
		std::string body;
		std::vector<int> formats;
	};
	std::map<int, Stream> streams_;
};

/* Basic header bytes for a chunk stream id and format, as the protocol lays them out. */
std::string basic_header(int fmt, int csid);

/* A listening socket on 127.0.0.1 whose handler runs on its own thread for each of the
 * first `connections` clients.  The destructor closes everything and joins. */
class ScriptServer
{
      public:
	using Handler = std::function<void(Conn &, int index)>;
	ScriptServer(Handler handler, int connections = 1);
	~ScriptServer();
	int port() const { return port_; }
	/* Waits (bounded) until every handler has returned. */
	bool wait(int timeout_ms = 10000);

      private:
	int listen_fd_ = -1;
	int port_ = 0;
	std::thread thread_;
	std::atomic<bool> done_{false}; /* set by the server thread */
};

/* AMF command bodies built with the library's encoders (they have their own tests). */
std::string amf_str(const std::string &s);
std::string amf_num(double v);
std::string amf_bool(bool v);
std::string amf_null();
/* An object of named strings and numbers; numbers are given as text starting with "#". */
std::string amf_obj(const std::vector<std::pair<std::string, std::string>> &props);
/* A status object for onStatus / _error: level, code, description. */
std::string amf_status(const std::string &level, const std::string &code,
		       const std::string &description);

/* The unnamed values of a command body, decoded: name, txn, and the rest. */
struct Command {
	std::string name;
	double txn = 0;
	std::vector<std::string> strings;          /* string values after the txn, in order */
	std::vector<double> numbers;               /* number values after the txn, in order */
	std::map<std::string, std::string> object; /* first object's strings (numbers as text) */
};
bool decode_command(const std::string &body, Command &c);

uint32_t be32(const std::string &s, size_t at);

} // namespace peer

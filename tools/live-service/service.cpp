/* Start and stop of the stand-in: run folder, certificates, listeners and threads. */
#include "service.h"

#include "service-state.h"
#include "test-ca.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <functional>

namespace live_service
{

namespace net = boost::asio;
using tcp = net::ip::tcp;

// Checks relative file names and runs the life cycle of the service. start builds the folders, TLS
// context, token, sockets and files in a local Impl, and the member takes it over only after the
// last step that can report failure, so an early return releases what was opened. Accepts are
// queued on the io_context first and are handled once the threads run it. stop halts the context,
// joins the threads and then destroys Impl; start calls it first, so a second start replaces the
// running service.
bool safe_file_path(const std::string &path)
{
	if (path.empty() || path.size() > 512)
		return false;
	size_t start = 0;
	while (start <= path.size()) {
		size_t end = path.find('/', start);
		if (end == std::string::npos)
			end = path.size();
		// An empty segment means a leading, trailing or doubled slash. The dot test refuses "."
		// and ".." along with hidden names: "a/../b" fails at index 2.
		if (end == start || path[start] == '.')
			return false;
		for (size_t i = start; i < end; i++) {
			char c = path[i];
			if (!isalnum((unsigned char)c) && c != '.' && c != '_' && c != '-')
				return false;
		}
		start = end + 1;
	}
	return true;
}

namespace
{

/* Accepts connections on one listening socket and hands each to a new session. */
class AcceptLoop
{
      public:
	using Start = std::function<void(tcp::socket)>;
	AcceptLoop(net::io_context &ioc, tcp::acceptor acceptor, Start start)
	    : ioc_(ioc), acceptor_(std::move(acceptor)), start_(std::move(start))
	{
	}
	void run()
	{
		// Each socket gets its own strand, so handlers run through its executor do not overlap
		// although several threads serve the context. The handler keeps a plain this, so the loop
		// must stay alive while the context can still run it.
		acceptor_.async_accept(net::make_strand(ioc_), [this](boost::system::error_code ec,
								      tcp::socket socket) {
			// Only a cancelled accept ends the loop. Other errors concern one connection attempt,
			// and the next accept is queued all the same.
			if (ec == net::error::operation_aborted)
				return;
			if (!ec) {
				/* Small replies go out at once, not after
				 * the client's delayed acknowledgement. */
				boost::system::error_code ignored;
				socket.set_option(tcp::no_delay(true), ignored);
				start_(std::move(socket));
			}
			// This does not nest: async_accept returns at once and its handler is called later
			// from the context.
			run();
		});
	}

      private:
	net::io_context &ioc_;
	tcp::acceptor acceptor_;
	Start start_;
};

// Each step runs only if the one before it succeeded. On failure the local acceptor closes its
// socket and out stays as it was. Port 0 lets the system choose, and the caller reads the number
// back from the acceptor.
bool listen_on(net::io_context &ioc, const char *address, int port, tcp::acceptor &out)
{
	boost::system::error_code ec;
	tcp::acceptor acceptor(ioc);
	tcp::endpoint ep(net::ip::make_address(address), (unsigned short)port);
	acceptor.open(ep.protocol(), ec);
	// Must be set before bind, so that a restart can take a port whose old connections are still
	// in TIME_WAIT.
	if (!ec)
		acceptor.set_option(net::socket_base::reuse_address(true), ec);
	if (!ec)
		acceptor.bind(ep, ec);
	if (!ec)
		acceptor.listen(net::socket_base::max_listen_connections, ec);
	if (ec)
		return false;
	out = std::move(acceptor);
	return true;
}

bool write_file(const std::string &path, const std::string &data, mode_t mode)
{
	int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
	if (fd < 0)
		return false;
	// The mode given to open is narrowed by the umask and ignored for a file that exists already,
	// so it is set again here, before any content is written. A short write counts as failure.
	bool ok =
	    fchmod(fd, mode) == 0 && write(fd, data.data(), data.size()) == (ssize_t)data.size();
	// close stands first so that it runs even when the write failed.
	return close(fd) == 0 && ok;
}

std::string random_token()
{
	unsigned char bytes[32];
	if (RAND_bytes(bytes, sizeof(bytes)) != 1)
		return std::string();
	static const char hex[] = "0123456789abcdef";
	std::string token;
	for (unsigned char b : bytes) {
		// High half first: the byte 0xa7 becomes "a7", so 32 bytes give 64 characters. An empty
		// token is the failure result, which start checks.
		token += hex[b >> 4];
		token += hex[b & 15];
	}
	return token;
}

} // namespace

/* The sessions that the context still holds refer to the state: it goes last. */
struct Service::Impl {
	ServiceState state;
	net::io_context ioc;
	// Declared after ioc and so destroyed before it, as each acceptor needs its context alive.
	std::vector<std::unique_ptr<AcceptLoop>> loops;
};

Service::Service() = default;

Service::~Service()
{
	stop();
}

bool Service::start(const ServiceOptions &options, std::string &err)
{
	stop();
	auto impl = std::make_unique<Impl>();
	ServiceState &state = impl->state;
	const std::string &dir = options.dir;
	state.files_dir = dir + "/files";
	state.update_dir = dir + "/update";
	// An existing folder is accepted, so a run folder can be used again. The outer one comes first
	// because mkdir creates a single level and the others lie inside it.
	if ((mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) ||
	    (mkdir(state.files_dir.c_str(), 0700) != 0 && errno != EEXIST) ||
	    (mkdir(state.update_dir.c_str(), 0700) != 0 && errno != EEXIST) ||
	    !state.uploads.open(dir + "/uploads")) {
		err = "cannot create the run folder " + dir;
		return false;
	}

	ServerIdentity identity;
	if (!make_server_identity({api_host_name, image_host_name}, {"127.0.0.1", "127.0.0.2"},
				  identity, err))
		return false;
	boost::system::error_code ec;
	state.tls.set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
				  net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 |
				  net::ssl::context::no_tlsv1_1,
			      ec);
	if (!ec)
		state.tls.use_certificate_chain(net::buffer(identity.server_cert_pem), ec);
	if (!ec)
		state.tls.use_private_key(net::buffer(identity.server_key_pem),
					  net::ssl::context::pem, ec);
	if (ec) {
		err = "TLS set-up: " + ec.message();
		return false;
	}
	state.token = random_token();
	if (state.token.empty()) {
		err = "no random token";
		return false;
	}

	/* One port on both addresses: take a free one on 127.0.0.1, then the same on
	 * 127.0.0.2, and try again when another program holds it there. */
	tcp::acceptor api(impl->ioc), fallback(impl->ioc), control(impl->ioc);
	int port = 0;
	// With port 0 each attempt gets a newly chosen port; a fixed port is tried once. port stays 0
	// until both addresses are held, so it also serves as the failure mark after the loop.
	for (int attempt = 0; attempt < 50 && port == 0; attempt++) {
		if (!listen_on(impl->ioc, "127.0.0.1", options.port, api))
			break;
		int p = api.local_endpoint().port();
		if (listen_on(impl->ioc, "127.0.0.2", p, fallback))
			port = p;
		else
			api.close();
		if (options.port != 0)
			break;
	}
	if (port == 0 || !listen_on(impl->ioc, "127.0.0.1", 0, control)) {
		err = "cannot listen on 127.0.0.1 and 127.0.0.2";
		return false;
	}
	int control_port = control.local_endpoint().port();

	if (!state.journal.open(dir + "/journal.jsonl") ||
	    !state.media_log.open(dir + "/media-log.jsonl") ||
	    !write_file(dir + "/ca.pem", identity.ca_cert_pem, 0644) ||
	    !write_file(dir + "/token", state.token, 0600)) {
		err = "cannot write the run folder " + dir;
		return false;
	}

	// The lambdas may refer to state because it lives in the heap-allocated Impl, which does not
	// move when the pointer is handed to impl_.
	impl->loops.push_back(
	    std::make_unique<AcceptLoop>(impl->ioc, std::move(api), [&state](tcp::socket s) {
		    start_https_session(std::move(s), state, Listener::api);
	    }));
	impl->loops.push_back(
	    std::make_unique<AcceptLoop>(impl->ioc, std::move(fallback), [&state](tcp::socket s) {
		    start_https_session(std::move(s), state, Listener::fallback);
	    }));
	impl->loops.push_back(
	    std::make_unique<AcceptLoop>(impl->ioc, std::move(control), [&state](tcp::socket s) {
		    start_control_session(std::move(s), state);
	    }));
	for (auto &loop : impl->loops)
		loop->run();

	std::string ports =
	    "https=" + std::to_string(port) + "\ncontrol=" + std::to_string(control_port) + "\n";
	// The rename puts the complete file in place in one step, so a waiting reader never finds half
	// of it. The sockets are listening by now; connections made before the threads start wait in
	// the backlog.
	if (!write_file(dir + "/ports.tmp", ports, 0644) ||
	    rename((dir + "/ports.tmp").c_str(), (dir + "/ports").c_str()) != 0) {
		err = "cannot write the run folder " + dir;
		return false;
	}

	impl_ = std::move(impl);
	port_ = port;
	control_port_ = control_port;
	int n = options.threads > 0 ? options.threads : 1;
	// impl_ has to be set before this, since each thread reaches the context through it.
	for (int i = 0; i < n; i++)
		threads_.emplace_back([this] { impl_->ioc.run(); });
	return true;
}

// Must not be called from a serving thread, which would have to join itself. The joins come before
// the reset because the threads still use the context until run returns.
void Service::stop()
{
	if (!impl_)
		return;
	impl_->ioc.stop();
	for (std::thread &t : threads_)
		t.join();
	threads_.clear();
	impl_.reset();
}

} // namespace live_service

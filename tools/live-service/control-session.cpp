/* One connection of the control listener (plain HTTP on 127.0.0.1).  Every request must
 * carry the run's token in "X-Control-Token"; a request without it is answered 401 and
 * the connection is closed.  Routes:
 *   POST   /scripts        add a scripted reply (JSON, see reply-script.h)
 *   DELETE /scripts        remove every script
 *   PUT    /files/<path>   store a file of the image host
 *   POST   /accounts       add a sign-in account (JSON, see account-store.h)
 *   DELETE /accounts       remove every account
 *   DELETE /journal        empty the journal
 *   POST   /push-address   set the push addresses' ingest port (see push-address-store.h)
 *   POST   /reset          scripts, accounts, push address setting, files, journal and
 *                           the games rooms
 *   /games/...              the games rooms' control routes (games-room-area.h)
 *   /im/...                 the room IM's control routes (im-area.h)
 * The two journal routes also empty the media-log journal (media-log-area.h). */
#include "service-state.h"

#include <boost/asio/dispatch.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/optional.hpp>
#include <openssl/crypto.h>

#include <ftw.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>

namespace live_service
{

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace
{

// The lengths must agree first, since CRYPTO_memcmp reads the same number of bytes from both
// sides. Its running time does not depend on where the contents differ.
bool token_matches(const std::string &expected, beast::string_view given)
{
	return given.size() == expected.size() &&
	       CRYPTO_memcmp(expected.data(), given.data(), expected.size()) == 0;
}

// Creates each directory above the file but not the last component: "a/b/c.png" makes root/a, then
// root/a/b. Existing ones are accepted; root itself must already exist.
bool make_parents(const std::string &root, const std::string &rel)
{
	for (size_t slash = rel.find('/'); slash != std::string::npos;
	     slash = rel.find('/', slash + 1)) {
		std::string dir = root + "/" + rel.substr(0, slash);
		if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
			return false;
	}
	return true;
}

// The nftw callback: a non-zero result, here a failed removal, stops the walk.
int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
	return remove(path);
}

void remove_files(const std::string &dir)
{
	// FTW_DEPTH visits contents before their directory, which must be empty to be removed;
	// FTW_PHYS keeps the walk from following symbolic links. The top directory goes too, so it is
	// made again for later uploads.
	nftw(dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
	mkdir(dir.c_str(), 0700);
}

// Serves one connection, one request at a time. Each pending operation holds a shared pointer to
// the session, which is destroyed, closing the socket, once no handler is left.
class ControlSession : public std::enable_shared_from_this<ControlSession>
{
      public:
	ControlSession(tcp::socket socket, ServiceState &state)
	    : stream_(std::move(socket)), state_(state)
	{
	}

	// Starts the first read on the stream's executor. It needs an owning shared_ptr and so cannot
	// be called from the constructor.
	void run()
	{
		net::dispatch(stream_.get_executor(),
			      [self = shared_from_this()] { self->read_request(); });
	}

      private:
	void read_request()
	{
		// A parser serves a single message, so each request gets a new one. buffer_ is kept, as it
		// may already hold the start of the next request.
		parser_.emplace();
		parser_->header_limit(header_limit);
		parser_->body_limit(body_limit);
		// The deadline is not renewed before the reply is written, so it spans waiting, reading,
		// handling and writing. A kept-alive connection idle for longer is dropped.
		stream_.expires_after(std::chrono::seconds(30));
		http::async_read(stream_, buffer_, *parser_,
				 [self = shared_from_this()](beast::error_code ec, size_t) {
					 // On a timeout, a closed link or an exceeded limit nothing is sent; the
					 // session ends as this handler lets go of it.
					 if (!ec)
						 self->on_request(self->parser_->release());
				 });
	}

	void on_request(http::request<http::string_body> req)
	{
		bool authorised = token_matches(state_.token, req["X-Control-Token"]);
		// Starts from the refusal, so handle() alone can turn the reply into anything else, and it
		// runs only with a matching token.
		http::status status = http::status::unauthorized;
		std::string body = "{\"ok\":false,\"error\":\"token\"}";
		if (authorised)
			status = handle(req, body);
		// The write refers to the response until it completes, so the handler shares ownership of
		// it. The 11 means HTTP/1.1.
		auto res = std::make_shared<http::response<http::string_body>>(status, 11);
		res->set(http::field::content_type, "application/json");
		res->body() = std::move(body);
		res->keep_alive(authorised && req.keep_alive());
		// Must follow the body assignment, because it derives the content length from it.
		res->prepare_payload();
		http::async_write(stream_, *res,
				  [self = shared_from_this(), res](beast::error_code ec, size_t) {
					  if (ec || !res->keep_alive()) {
						  beast::error_code ignored;
						  self->stream_.socket().shutdown(
						      tcp::socket::shutdown_both, ignored);
						  return;
					  }
					  // Reading again only after the write has finished keeps replies in request
					  // order.
					  self->read_request();
				  });
	}

	// Returns the status and leaves the reply text in body, preset to success, so each failing
	// branch has to overwrite it. Targets are compared whole, so a query string makes a fixed
	// route miss.
	http::status handle(const http::request<http::string_body> &req, std::string &body)
	{
		const std::string target(req.target());
		body = "{\"ok\":true}";
		if (req.method() == http::verb::post && target == "/scripts") {
			Script script;
			std::string err;
			if (!parse_script(req.body(), script, err)) {
				body = "{\"ok\":false}";
				return http::status::bad_request;
			}
			state_.scripts.add(std::move(script));
			return http::status::ok;
		}
		if (req.method() == http::verb::delete_ && target == "/scripts") {
			state_.scripts.clear();
			return http::status::ok;
		}
		if (req.method() == http::verb::put && target.rfind("/files/", 0) == 0) {
			// Skips the seven characters of "/files/": "/files/a/b.png" gives "a/b.png". The path
			// is checked before any directory is created.
			std::string rel = target.substr(7);
			if (!safe_file_path(rel) || !make_parents(state_.files_dir, rel)) {
				body = "{\"ok\":false}";
				return http::status::bad_request;
			}
			FILE *f = fopen((state_.files_dir + "/" + rel).c_str(), "wb");
			bool ok = f && fwrite(req.body().data(), 1, req.body().size(), f) ==
					   req.body().size();
			// Buffered bytes may reach the disk only at fclose, so its result counts as well. It
			// stands first in the condition so that the file is closed even after a short write.
			if (f)
				ok = fclose(f) == 0 && ok;
			if (!ok) {
				body = "{\"ok\":false}";
				return http::status::internal_server_error;
			}
			return http::status::ok;
		}
		if (req.method() == http::verb::post && target == "/accounts") {
			if (state_.accounts.add(req.body()))
				return http::status::ok;
			body = "{\"ok\":false}";
			return http::status::bad_request;
		}
		if (req.method() == http::verb::delete_ && target == "/accounts") {
			state_.accounts.clear();
			return http::status::ok;
		}
		if (req.method() == http::verb::post && target == "/push-address") {
			if (state_.push_addresses.configure(req.body()))
				return http::status::ok;
			body = "{\"ok\":false}";
			return http::status::bad_request;
		}
		if (req.method() == http::verb::post && target == "/gift-lists") {
			if (state_.gift_lists.configure(req.body()))
				return http::status::ok;
			body = "{\"ok\":false}";
			return http::status::bad_request;
		}
		if (req.method() == http::verb::post && target == "/audience") {
			if (state_.audience.configure(req.body()))
				return http::status::ok;
			body = "{\"ok\":false}";
			return http::status::bad_request;
		}
		if (req.method() == http::verb::delete_ && target == "/journal") {
			state_.journal.clear();
			state_.media_log.clear();
			return http::status::ok;
		}
		if (req.method() == http::verb::post && target == "/reset") {
			// The stores are emptied one after another, not as a single step, and the files
			// directory is emptied last.
			state_.scripts.clear();
			state_.accounts.clear();
			state_.push_addresses.reset();
			state_.gift_lists.reset();
			state_.audience.reset();
			state_.journal.clear();
			state_.media_log.clear();
			state_.games.clear();
			remove_files(state_.files_dir);
			return http::status::ok;
		}
		int games_status = 0;
		// The games routes are tried before the IM ones. Whichever accepts the request supplies
		// the status and body; games_status serves both.
		if (state_.games.control(std::string(req.method_string()), target, req.body(),
					 games_status, body)) {
			state_.im.drain_games(state_.games);
			return (http::status)games_status;
		}
		if (state_.im.control(std::string(req.method_string()), target, req.body(),
				      games_status, body))
			return (http::status)games_status;
		// Replaces the preset success text. A known target with an unsupported method ends here
		// too.
		body = "{\"ok\":false}";
		return http::status::not_found;
	}

	beast::tcp_stream stream_;
	// Not owned: the state must outlive every session.
	ServiceState &state_;
	beast::flat_buffer buffer_;
	// Optional so that read_request() can rebuild it in place for each request.
	boost::optional<http::request_parser<http::string_body>> parser_;
};

} // namespace

void start_control_session(tcp::socket socket, ServiceState &state)
{
	// The temporary pointer is gone after this line; the handler queued by run() keeps the session
	// alive from then on.
	std::make_shared<ControlSession>(std::move(socket), state)->run();
}

} // namespace live_service

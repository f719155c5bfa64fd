/* One HTTPS connection of the API (127.0.0.1) or fallback (127.0.0.2) listener: TLS
 * handshake, then requests answered from the scripts, the sign-in accounts, the image
 * host's files, the update area's files or with the service's 404 envelope, each
 * journaled before its reply goes out.  Bodies go out in pieces, paced when the reply
 * has a byte rate, and a file body is read from disk piece by piece. */
#include "im-pages.h"
#include "pk-pages.h"
#include "service-state.h"
#include "arena-config-area.h"
#include "media-config-area.h"
#include "version-update.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/optional.hpp>
#include <jansson.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <limits>
#include <sstream>

namespace live_service
{

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace
{

// Restarted for each handshake, read and write, so it limits one step and not the whole
// connection.
constexpr auto idle_timeout = std::chrono::seconds(30);
// Bounds the memory a file body needs. It also caps a paced reply: 262144 bytes every 50 ms is at
// most 5242880 bytes a second, whatever higher rate is asked for.
constexpr size_t piece_size = 256 * 1024;
/* A paced body goes out as one piece per tick. */
constexpr int64_t pace_tick_ms = 50;
constexpr const char *update_prefix = "/update/";
constexpr const char *im_path = "/ws/im";

// "example:8443" gives "example". A name with a bracket, as in "[::1]:8443", is returned whole,
// port included, because its colons do not all mark a port.
std::string host_name_of(const std::string &host)
{
	size_t colon = host.rfind(':');
	if (colon != std::string::npos && host.find(']') == std::string::npos)
		return host.substr(0, colon);
	return host;
}

// Compares the end of the path with regard to case, so ".PNG" falls through to the general binary
// type.
const char *content_type_of(const std::string &path)
{
	static const std::pair<const char *, const char *> types[] = {
	    {".png", "image/png"},  {".jpg", "image/jpeg"},  {".jpeg", "image/jpeg"},
	    {".gif", "image/gif"},  {".webp", "image/webp"}, {".json", "application/json"},
	    {".txt", "text/plain"},
	};
	for (const auto &t : types) {
		size_t n = strlen(t.first);
		if (path.size() > n && path.compare(path.size() - n, n, t.first) == 0)
			return t.second;
	}
	return "application/octet-stream";
}

Reply not_found(const std::string &method, const std::string &path)
{
	json_t *obj = json_object();
	json_object_set_new(obj, "ec", json_integer(404));
	std::string em = "no reply scripted for " + method + " " + path;
	json_t *text = json_stringn(em.data(), em.size());
	// json_stringn gives null when the method or path is not valid UTF-8; the fixed text then
	// stands in, so "em" is still set.
	json_object_set_new(obj, "em", text ? text : json_string("no reply scripted"));
	json_object_set_new(obj, "data", json_object());
	char *dump = json_dumps(obj, JSON_COMPACT);
	json_decref(obj);
	Reply r;
	r.status = 404;
	r.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
	r.body = dump ? dump : "";
	free(dump);
	return r;
}

bool static_file(const ServiceState &state, const std::string &path, Reply &out)
{
	// The length check comes first because substr(1) throws on an empty path. The check takes the
	// path without its leading slash, while the slash is kept to join it to the directory.
	if (path.size() < 2 || !safe_file_path(path.substr(1)))
		return false;
	std::ifstream in(state.files_dir + path, std::ios::binary);
	if (!in)
		return false;
	out = Reply();
	out.body.assign(std::istreambuf_iterator<char>(in), {});
	out.headers.emplace_back("Content-Type", content_type_of(path));
	return true;
}

// Only names the file, relative to the update directory. Whether it exists is checked by route(),
// and respond() opens it, so a large file is not loaded here.
bool update_file(const std::string &path, Reply &out)
{
	const size_t n = strlen(update_prefix);
	if (path.compare(0, n, update_prefix) != 0 || !safe_file_path(path.substr(n)))
		return false;
	out = Reply();
	out.file = path.substr(n);
	out.headers.emplace_back("Content-Type", "application/octet-stream");
	return true;
}

// Each pending operation's handler holds a shared pointer to the session, and that alone keeps it
// alive. A handler that returns without starting another operation ends the session, and the
// destructor closes the socket. One operation follows another, so the members need no lock.
class HttpsSession : public std::enable_shared_from_this<HttpsSession>
{
      public:
	HttpsSession(tcp::socket socket, ServiceState &state, Listener listener)
	    : stream_(std::move(socket), state.tls), timer_(stream_.get_executor()), state_(state),
	      listener_(listener)
	{
	}

	void run()
	{
		net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
			beast::get_lowest_layer(self->stream_).expires_after(idle_timeout);
			self->stream_.async_handshake(
			    net::ssl::stream_base::server,
			    [self](beast::error_code ec) { self->on_handshake(ec); });
		});
	}

      private:
	void on_handshake(beast::error_code ec)
	{
		if (ec)
			return;
		// Null when the client named no host in its handshake; the journal then gets an empty
		// name.
		const char *sni =
		    SSL_get_servername(stream_.native_handle(), TLSEXT_NAMETYPE_host_name);
		sni_ = sni ? sni : "";
		read_request();
	}

	void read_request()
	{
		// A parser serves one message only, so each request gets a new one. buffer_ is kept across
		// requests, as it may already hold the first bytes of the next.
		parser_.emplace();
		parser_->header_limit(header_limit);
		/* The parser checks a declared length against the limit while it reads the
		 * header, before the path is known: the upload's limit holds until then. */
		parser_->body_limit(upload_body_limit);
		beast::get_lowest_layer(stream_).expires_after(idle_timeout);
		http::async_read_header(stream_, buffer_, *parser_,
					[self = shared_from_this()](beast::error_code ec, size_t) {
						self->on_header(ec);
					});
	}

	/* The body's limit depends on the path: uploads may be large. */
	void on_header(beast::error_code ec)
	{
		if (ec)
			return;
		const std::string target(parser_->get().target());
		const bool upload = target.substr(0, target.find('?')) == upload_path;
		if (!upload) {
			// A declared length was only compared with the larger upload limit, so it is compared
			// again here. The lowered limit then stops a body that came without a length.
			const auto length = parser_->content_length();
			if (length && *length > body_limit)
				return; /* too much: drop it */
			parser_->body_limit(body_limit);
		}
		http::async_read(stream_, buffer_, *parser_,
				 [self = shared_from_this()](beast::error_code ec, size_t) {
					 self->on_read(ec);
				 });
	}

	void on_read(beast::error_code ec)
	{
		if (ec)
			return; /* the client left, or sent too much: drop it */
		request_ = parser_->release();
		time_ms_ = state_.journal.now_ms();
		// The whole target must match, so "/ws/im" followed by a query is handled as an ordinary
		// request.
		const bool im_upgrade = listener_ == Listener::api &&
					beast::websocket::is_upgrade(request_) &&
					request_.target() == im_path;
		/* A script for "GET /ws/im" refuses the upgrade with its reply (a server that
		 * answers 404 or 503 instead of 101) for as many times as it counts. */
		if (im_upgrade && !state_.scripts.take(listener_, "GET", im_path, true, reply_)) {
			reply_ = Reply();
			reply_.status = 101;
			// Has to come before the next call, which moves request_ away; the journal entry is
			// read from it.
			journal("upgrade");
			start_im_session(std::move(stream_), std::move(request_), state_, sni_);
			return;
		}
		// A refused upgrade already has its scripted reply in reply_, and routing it would
		// overwrite that.
		if (!im_upgrade)
			reply_ = route();
		if (reply_.delay_ms > 0) {
			// The delay may be longer than the idle timeout, so the stream's deadline is lifted
			// while the timer runs; write_out() sets it again.
			beast::get_lowest_layer(stream_).expires_never();
			timer_.expires_after(std::chrono::milliseconds(reply_.delay_ms));
			timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
				if (!ec)
					self->respond();
			});
			return;
		}
		respond();
	}

	// The first area to answer wins, so the order below is the precedence: scripts come before
	// every built-in answer, and the 404 envelope is what remains.
	Reply route()
	{
		const std::string target(request_.target());
		const std::string path = target.substr(0, target.find('?'));
		const std::string method(request_.method_string());
		Reply r;
		// Stands ahead of the scripts so that requests answered by a script are recorded too.
		state_.media_log.record(method, path, request_.body());
		if (state_.scripts.take(listener_, method, path, request_.body().empty(), r))
			return r;
		const size_t q = target.find('?');
		const std::string query = q == std::string::npos ? "" : target.substr(q + 1);
		if (state_.accounts.answer(method, path, query, r) ||
		    state_.media_log.answer(method, path, query, state_.accounts, r))
			return r;
		if (state_.games.answer(method, path, query, state_.accounts, r)) {
			// A games request may have queued units for the room, so they are passed on at once
			// and not left until the next control call.
			state_.im.drain_games(state_.games);
			return r;
		}
		if (state_.push_addresses.answer(listener_, method, path, request_.body().empty(), r))
			return r;
		if (state_.gift_lists.answer(method, path, r) || state_.audience.answer(method, path, r))
			return r;
		if (answer_pk_page(method, path, r))
			return r;
		if (answer_version_update(method, path, r))
			return r;
		if (answer_im_pages(method, path, r))
			return r;
		if (answer_media_config(method, path, r) || answer_arena_config(method, path, r))
			return r;
		if (state_.co_host.answer(listener_, method, path, query, request_.body().empty(), r))
			return r;
		if (request_.method() == http::verb::post && path == upload_path)
			return state_.uploads.store(
			    std::string(request_[http::field::content_type]), request_.body());
		if (listener_ == Listener::api && request_.method() == http::verb::get &&
		    host_name_of(std::string(request_[http::field::host])) == image_host_name &&
		    static_file(state_, path, r))
			return r;
		// The file is checked before the reply is accepted: a missing file or a directory falls
		// through to the 404 envelope.
		if (request_.method() == http::verb::get && update_file(path, r)) {
			struct stat st;
			if (stat((state_.update_dir + "/" + r.file).c_str(), &st) == 0 &&
			    S_ISREG(st.st_mode))
				return r;
		}
		return not_found(method, path);
	}

	// Reads request_ and reply_ as they are now, so it must run after the reply is settled and
	// before request_ is moved or replaced. time_ms_ was taken when the request had been read, so
	// a scripted delay shows as the gap up to done_ms.
	void journal(const char *outcome)
	{
		JournalEntry e;
		e.listener = listener_name(listener_);
		e.time_ms = time_ms_;
		e.done_ms = state_.journal.now_ms();
		e.method = std::string(request_.method_string());
		e.target = std::string(request_.target());
		e.host = std::string(request_[http::field::host]);
		e.sni = sni_;
		e.user_agent = std::string(request_[http::field::user_agent]);
		e.content_type = std::string(request_[http::field::content_type]);
		// Borrowed and not copied: the entry must not outlive request_.
		e.body = &request_.body();
		e.cookie = std::string(request_[http::field::cookie]);
		e.status = reply_.drop ? 0 : reply_.status;
		e.outcome = outcome;
		state_.journal.write(e);
	}

	/* Opens the file a reply names; its size, or -1 when it cannot be read. */
	int64_t open_file()
	{
		// The stream must be closed at this point, since opening one that is already open fails;
		// on_written() closes it after each reply.
		file_.open(state_.update_dir + "/" + reply_.file, std::ios::binary);
		struct stat st;
		if (!file_ || stat((state_.update_dir + "/" + reply_.file).c_str(), &st) != 0)
			return -1;
		return (int64_t)st.st_size;
	}

	// Settles the size first, then builds the head from it, and journals before the first byte is
	// written. The body does not pass through the response object, which carries the head only.
	void respond()
	{
		if (reply_.drop) {
			journal("drop");
			beast::get_lowest_layer(stream_).close();
			return;
		}
		if (reply_.status / 100 == 1 || reply_.status == 204 || reply_.status == 304) {
			reply_.body.clear(); /* these statuses carry no body */
			reply_.file.clear();
		}
		int64_t size = (int64_t)reply_.body.size();
		// The file can vanish between route() and here, or during a delay. The 404 that replaces
		// the reply names no file, so its body is sent from memory.
		if (!reply_.file.empty() && (size = open_file()) < 0) {
			const std::string target(request_.target());
			reply_ = not_found(std::string(request_.method_string()),
					   target.substr(0, target.find('?')));
			size = (int64_t)reply_.body.size();
		}
		if (reply_.endless) {
			reply_.file.clear();
			// A size that is not reached in practice keeps the pieces coming until the client
			// leaves. It is still larger than any cut_after set, so an endless reply can be cut as
			// well.
			size = std::numeric_limits<int64_t>::max();
		}
		// With a size of 100, a cut_after of 40 sends 40 bytes, while a cut_after of 100 is no
		// cut. The head still declares the full 100, so the client can tell that bytes are
		// lacking.
		const bool cut = reply_.cut_after >= 0 && reply_.cut_after < size;
		http::response<http::empty_body> res;
		res.version(11);
		res.result((unsigned)reply_.status);
		res.set(http::field::server, "tavi-live-service");
		for (const auto &h : reply_.headers)
			res.set(h.first, h.second);
		if (size > 0 && res[http::field::content_type].empty())
			res.set(http::field::content_type, "application/json; charset=utf-8");
		if (reply_.status / 100 != 1 && reply_.status != 204 && reply_.status != 304 &&
		    !reply_.endless)
			res.content_length((uint64_t)size);
		// A cut reply falls short of its declared length and an endless one declares none, so
		// neither connection can carry another request.
		res.keep_alive(request_.keep_alive() && !cut && !reply_.endless);
		std::ostringstream head;
		head << res.base();
		out_ = head.str();
		body_left_ = cut ? reply_.cut_after : size;
		body_sent_ = 0;
		cut_ = cut;
		close_after_ = !res.keep_alive();
		journal(cut ? "cut" : reply_.endless ? "endless" : "reply");
		if (reply_.rate_bps <= 0 && body_left_ > 0) {
			/* The head and the first piece in one write, so a small reply arrives
			 * whole. */
			const std::string head_text = std::move(out_);
			// next_piece() overwrites out_, which is why the head was put aside and is inserted in
			// front afterwards. A paced reply skips this: its head goes out alone and on_written()
			// starts the body.
			next_piece();
			out_.insert(0, head_text);
		}
		write_out();
	}

	void write_out()
	{
		beast::get_lowest_layer(stream_).expires_after(idle_timeout);
		// The write refers to out_ without copying it, so out_ must not change until on_written()
		// runs.
		net::async_write(stream_, net::buffer(out_),
				 [self = shared_from_this()](beast::error_code ec, size_t) {
					 self->on_written(ec);
				 });
	}

	/* The next piece of the body into out_: a tick's worth when paced. */
	void next_piece()
	{
		size_t n = (size_t)std::min<int64_t>(body_left_, (int64_t)piece_size);
		// A rate of 1000 bytes a second gives 50 bytes a tick. A rate of 10 would round down to 0
		// and never finish, so at least 1 byte goes out, which is 20 a second.
		if (reply_.rate_bps > 0)
			n = (size_t)std::min<int64_t>(
			    (int64_t)n,
			    std::max<int64_t>(1, reply_.rate_bps * pace_tick_ms / 1000));
		// Repeats the body without a seam between pieces: with the body "abc" and 4 bytes already
		// sent, the next byte is at 4 % 3 = 1, a "b". An empty body gives zero bytes.
		if (reply_.endless) {
			out_.resize(n);
			for (size_t i = 0; i < n; i++)
				out_[i] = reply_.body.empty()
					      ? '\0'
					      : reply_.body[(size_t)((body_sent_ + (int64_t)i) %
								    (int64_t)reply_.body.size())];
		} else if (reply_.file.empty()) {
			out_.assign(reply_.body, (size_t)body_sent_, n);
		} else {
			out_.resize(n);
			file_.read(&out_[0], (std::streamsize)n);
			// Drops the part that was not filled when the file gave fewer bytes than asked for;
			// the check below notices it by the size.
			out_.resize((size_t)file_.gcount());
		}
		body_left_ -= (int64_t)n;
		body_sent_ += (int64_t)n;
		if (out_.size() != n)
			body_left_ = 0; /* the file shrank: the reply ends short */
	}

	// Runs after every write, the head's included: it sends what is left of the body, then ends
	// the connection or reads the next request.
	void on_written(beast::error_code ec)
	{
		if (ec)
			return;
		if (body_left_ > 0) {
			next_piece();
			// For the first piece body_sent_ equals the size of out_, so a paced body starts
			// without waiting. With 50 bytes a tick the second piece has 100 against 50 and waits
			// for the timer.
			if (reply_.rate_bps <= 0 || body_sent_ <= (int64_t)out_.size()) {
				write_out();
				return;
			}
			// The tick starts when the previous write is done, so the real rate is somewhat below
			// the one asked for.
			timer_.expires_after(std::chrono::milliseconds(pace_tick_ms));
			timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
				if (!ec)
					self->write_out();
			});
			return;
		}
		file_.close();
		if (cut_) {
			/* A cut transfer ends without the TLS goodbye, as a broken link would. */
			beast::get_lowest_layer(stream_).close();
			return;
		}
		if (!close_after_) {
			read_request();
			return;
		}
		// Gives the client five seconds to answer the TLS goodbye. The socket is closed whether or
		// not it does, so the error is ignored.
		beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(5));
		stream_.async_shutdown([self = shared_from_this()](beast::error_code) {
			beast::get_lowest_layer(self->stream_).close();
		});
	}

	// Declared ahead of timer_, which is built from this stream's executor: members are
	// initialised in the order of declaration.
	beast::ssl_stream<beast::tcp_stream> stream_;
	net::steady_timer timer_;
	ServiceState &state_;
	Listener listener_;
	std::string sni_;
	beast::flat_buffer buffer_;
	boost::optional<http::request_parser<http::string_body>> parser_;
	http::request<http::string_body> request_;
	double time_ms_ = 0;
	Reply reply_;
	std::string out_;
	std::ifstream file_;
	// Body bytes only, without the head: next_piece() moves its count from the first to the
	// second.
	int64_t body_left_ = 0, body_sent_ = 0;
	bool cut_ = false;
	bool close_after_ = false;
};

} // namespace

// The session must be made as a shared pointer, since run() calls shared_from_this(). The pointer
// made here ends with this line and the handlers carry the session on; state is held by reference
// and must outlive it.
void start_https_session(tcp::socket socket, ServiceState &state, Listener listener)
{
	std::make_shared<HttpsSession>(std::move(socket), state, listener)->run();
}

} // namespace live_service

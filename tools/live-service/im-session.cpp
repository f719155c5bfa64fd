/* One room IM connection: a WebSocket over the API listener's TLS stream, taken over by the
 * HTTPS session once it has read the upgrade request of "/ws/im".  Texts it reads are
 * journaled and "Sauth" is answered (im-area.h); texts the control routes inject are
 * written one after the other from a queue on the connection's strand. */
#include "service-state.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <jansson.h>

#include <deque>
#include <memory>

namespace live_service
{

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

namespace
{

/* Only "Sauth" is answered; a text that is no JSON object is just journaled. */
bool is_sauth(const std::string &text)
{
	json_t *root = json_loads(text.c_str(), 0, nullptr);
	const char *type = json_string_value(json_object_get(root, "type"));
	const bool sauth = type && std::string(type) == "Sauth";
	json_decref(root);
	return sauth;
}

class ImSession : public ImConnection, public std::enable_shared_from_this<ImSession>
{
      public:
	ImSession(beast::ssl_stream<beast::tcp_stream> stream, ServiceState &state, std::string sni)
	    : ws_(std::move(stream)), state_(state), sni_(std::move(sni))
	{
	}

	void run(http::request<http::string_body> request)
	{
		request_ = std::move(request);
		beast::get_lowest_layer(ws_).expires_never();
		ws_.set_option(
		    websocket::stream_base::timeout::suggested(beast::role_type::server));
		ws_.text(true);
		ws_.async_accept(request_, [self = shared_from_this()](beast::error_code ec) {
			if (!ec)
				self->read();
		});
	}

	void send(std::string text) override
	{
		net::post(ws_.get_executor(), [self = shared_from_this(), t = std::move(text)]() {
			self->out_.push_back(std::move(t));
			if (self->out_.size() == 1)
				self->write_next();
		});
	}

	void drop() override
	{
		net::post(ws_.get_executor(), [self = shared_from_this()]() {
			beast::error_code ignored;
			beast::get_lowest_layer(self->ws_).socket().shutdown(
			    net::ip::tcp::socket::shutdown_both, ignored);
			beast::get_lowest_layer(self->ws_).close();
		});
	}

      private:
	void read()
	{
		ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t) {
			self->on_read(ec);
		});
	}

	void on_read(beast::error_code ec)
	{
		if (ec)
			return;
		const std::string text = beast::buffers_to_string(buffer_.data());
		buffer_.consume(buffer_.size());
		JournalEntry e;
		e.listener = listener_name(Listener::api);
		e.time_ms = e.done_ms = state_.journal.now_ms();
		e.method = "WS";
		e.target = "/ws/im";
		e.host = std::string(request_[http::field::host]);
		e.sni = sni_;
		e.user_agent = std::string(request_[http::field::user_agent]);
		e.body = &text;
		e.outcome = "message";
		state_.journal.write(e);
		if (is_sauth(text))
			send(state_.im.authenticate(text, state_.accounts, shared_from_this()));
		read();
	}

	void write_next()
	{
		ws_.async_write(net::buffer(out_.front()),
				[self = shared_from_this()](beast::error_code ec, size_t) {
					if (ec)
						return;
					self->out_.pop_front();
					if (!self->out_.empty())
						self->write_next();
				});
	}

	websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws_;
	ServiceState &state_;
	std::string sni_;
	http::request<http::string_body> request_;
	beast::flat_buffer buffer_;
	std::deque<std::string> out_;
};

} // namespace

void start_im_session(beast::ssl_stream<beast::tcp_stream> stream,
		      http::request<http::string_body> request, ServiceState &state,
		      const std::string &sni)
{
	std::make_shared<ImSession>(std::move(stream), state, sni)->run(std::move(request));
}

} // namespace live_service

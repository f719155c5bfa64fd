/* What the stand-in's sessions share: the TLS server context, the scripted replies, the
 * journal, the sign-in accounts, the static files of the image host and the update area, and the control token. */
#pragma once

#include "account-store.h"
#include "co-host-area.h"
#include "audience-area.h"
#include "gift-list-area.h"
#include "games-room-area.h"
#include "im-area.h"
#include "push-address-store.h"
#include "media-log-area.h"
#include "reply-script.h"
#include "request-journal.h"
#include "upload-store.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <string>

namespace live_service
{

/* The certificate's host names; the image host's files answer under the second. */
constexpr const char *api_host_name = "api.tavi.test";
constexpr const char *image_host_name = "img.tavi.test";

/* Limits of what a client may send. */
constexpr size_t header_limit = 16 * 1024;
constexpr size_t body_limit = 8 * 1024 * 1024;

struct ServiceState {
	boost::asio::ssl::context tls{boost::asio::ssl::context::tls_server};
	ScriptStore scripts;
	RequestJournal journal;
	std::string files_dir;  /* the image host's files */
	std::string update_dir; /* the update area's files, served under "/update/" */
	UploadStore uploads;    /* the crash-report uploads */
	AccountStore accounts;  /* the sign-in paths' accounts */
	PushAddressStore push_addresses; /* the push address query's answers */
	MediaLogArea media_log; /* the media-log journal and the heartbeat */
	CoHostArea co_host;     /* the co-host paths' answers */
	GiftListArea gift_lists; /* the fixture gift catalogues */
	AudienceArea audience;  /* the fixture audience lists */
	GamesRoomArea games;    /* the play-together rooms (games-room-area.h) */
	ImArea im;              /* the room IM connections (im-area.h) */
	std::string token;      /* the control listener's token */
};

/* A static file name below files_dir made only of [A-Za-z0-9._-] segments that do not
 * start with "."; false for anything else. */
bool safe_file_path(const std::string &path);

/* Serves one HTTPS connection of an API or fallback listener until it ends. */
void start_https_session(boost::asio::ip::tcp::socket socket, ServiceState &state,
			 Listener listener);
/* Serves one upgraded "/ws/im" connection of the API listener until it ends. */
void start_im_session(boost::beast::ssl_stream<boost::beast::tcp_stream> stream,
		      boost::beast::http::request<boost::beast::http::string_body> request,
		      ServiceState &state, const std::string &sni);
/* Serves one connection of the control listener until it ends. */
void start_control_session(boost::asio::ip::tcp::socket socket, ServiceState &state);

} // namespace live_service

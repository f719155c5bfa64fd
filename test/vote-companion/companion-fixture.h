/* The vote companion tests' helpers: a quiet local WebSocket server on a free port (so a
 * window's link connects without the studio and shows no reminder), a window built with
 * given command-line values, and readers of its ticket labels. */
#pragma once

#include "message-dispatch.h"
#include "process-events-until.h"
#include "vote-window.h"

#include <QHostAddress>
#include <QLabel>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>
#include <string>
#include <vector>

/* Accepts links and records the texts they send. */
struct QuietServer {
	QWebSocketServer server{"quiet", QWebSocketServer::NonSecureMode};
	std::vector<QString> texts;
	std::vector<QWebSocket *> sockets;

	QuietServer()
	{
		server.listen(QHostAddress::LocalHost, 0);
		QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
			QWebSocket *s = server.nextPendingConnection();
			sockets.push_back(s);
			QObject::connect(s, &QWebSocket::textMessageReceived,
					 [this](const QString &t) { texts.push_back(t); });
		});
	}
	QString Url() const { return QString("ws://127.0.0.1:%1").arg(server.serverPort()); }
};

inline std::unique_ptr<taviplug::taviPlugInVote> MakeVote(const QString &url, int type, int mode,
							  int color = 0, int timesStart = 0,
							  int times = 0)
{
	taviplug::VoteOptions o;
	o.vote_type = type;
	o.vote_mode = mode;
	o.note_color = color;
	o.times_start = timesStart;
	o.times = times;
	o.server_url = url;
	return std::make_unique<taviplug::taviPlugInVote>(o);
}

inline QString Tickets(taviplug::taviPlugInVote &vote, int n)
{
	return vote.TicketLabel(n)->text();
}

inline void Dispatch(taviplug::taviPlugInVote &vote, const std::string &json)
{
	taviplug::vote_message_dispatch(json.c_str(), &vote);
}

/* One "group" message with one item of these units. */
inline std::string Group(const std::string &msgid, const std::string &units)
{
	return R"({"type":"group","groups":[{"msgid":")" + msgid + R"(","nick":"n","units":[)" +
	       units + "]}]}";
}
inline std::string GiftUnit(const std::string &id, const std::string &count = "")
{
	return R"({"type":"Gift","Pay.Gift.data":{"product_id":")" + id + "\"" +
	       (count.empty() ? "" : ",\"buyCount\":" + count) + "}}";
}
inline std::string ChatUnit(const std::string &text)
{
	return R"({"type":"Message","Msg.Message.data":{"text":")" + text + "\"}}";
}

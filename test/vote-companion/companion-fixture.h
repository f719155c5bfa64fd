/* The vote companion tests' helpers: a quiet local WebSocket server on a free port (so a
 * window's link connects without the studio and shows no reminder), a window built with
 * given command-line values, readers of its ticket labels, and a guard that answers every
 * modal box (recording its texts) so that a box nobody expected cannot block a test. */
#pragma once

#include "message-dispatch.h"
#include "process-events-until.h"
#include "vote-window.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLabel>
#include <QWebSocket>
#include <QTimer>
#include <QWebSocketServer>

#include <functional>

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
			/* The server does not own what it hands out: parented to it, each
			 * link's socket goes with the server. */
			QWebSocket *s = server.nextPendingConnection();
			s->setParent(&server);
			sockets.push_back(s);
			QObject::connect(s, &QWebSocket::textMessageReceived,
					 [this](const QString &t) { texts.push_back(t); });
		});
	}
	QString Url() const { return QString("ws://127.0.0.1:%1").arg(server.serverPort()); }
};

/* Answers every modal box as soon as it shows: inspect (when set) handles it, else it is
 * rejected.  Each box is recorded with its texts and when it showed. */
class ModalGuard
{
      public:
	struct Seen {
		QStringList texts;
		qint64 after_ms;
	};
	std::vector<Seen> seen;
	std::function<void(QDialog *)> inspect;

	ModalGuard()
	{
		clock_.start();
		QObject::connect(&timer_, &QTimer::timeout, [this] {
			auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
			if (!box || busy_)
				return;
			busy_ = true;
			QStringList texts;
			for (QLabel *l : box->findChildren<QLabel *>())
				texts << l->text();
			seen.push_back({texts, clock_.elapsed()});
			if (inspect)
				inspect(box);
			else
				box->reject();
			busy_ = false;
		});
		timer_.start(10);
	}
	void Restart() { clock_.restart(); }
	bool SawText(const QString &text) const
	{
		for (const Seen &s : seen)
			if (s.texts.contains(text))
				return true;
		return false;
	}

      private:
	QTimer timer_;
	QElapsedTimer clock_;
	/* Set while inspect runs its own events: the box it works on is left alone. */
	bool busy_ = false;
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

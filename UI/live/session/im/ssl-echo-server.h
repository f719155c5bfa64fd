/* SslEchoServer: the plain WebSocket server on 127.0.0.1 through which the vote companion
 * receives the room's IM texts and the host's vote commands.
 *
 * Protocol (text messages holding JSON, except the binary echo):
 *   companion -> studio  {"msg_id":1,"type":"Sauth","data":{"token":<the run's token>}}
 *                        once after connecting; a binary message is echoed back.
 *   studio -> companion  one "sauth_ret" reply to every text: "ec" 2 (no JSON, no
 *                        "type"), 3 (no "data"), 4 (no "data"."token"), 5 (wrong token;
 *                        the socket is closed after the reply), or the "ok" answer with
 *                        "taviid", "roomid" and the session id as "token"; an empty text
 *                        for any other "type".  Authenticated sockets then receive every
 *                        Broadcast.
 * The token is compared in constant time.  A connection must complete its handshake
 * within kHandshakeMs, and at most kMaxHandshakes connections are kept in their handshake
 * (past kHandshakeGraceMs after they came, the oldest beyond it are closed), so that
 * connections that never finish theirs cannot hold a companion back.  A socket that has not
 * authenticated within the settings' plug_auth_ms is closed.  Before it authenticates a socket may
 * send only text messages of at most kUnauthenticatedMaxMessage bytes (a longer one is closed with
 * 1009 before it is held, a binary one with 1008, nothing echoed); after, messages up to
 * kAuthenticatedMaxMessage.  A handshake carrying an Origin header (a web page's) is
 * refused with 403.  A socket listed twice (two accepted "Sauth") receives each broadcast
 * twice; its disconnection removes both entries.  When the port is taken the server does
 * not listen and logs a warning; broadcasts then reach nobody and the companion is not
 * started (IsListening), and the host is told that another program holds the port
 * (TakenPort).
 *
 * Everything runs on the thread that owns the object (the interface thread). */
#pragma once

#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>

#include <mutex>
#include <string>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

/* The "Sauth" message is under 100 bytes. */
constexpr qint64 kUnauthenticatedMaxMessage = 4 << 10;
/* Far above any command or binary message a companion sends. */
constexpr qint64 kAuthenticatedMaxMessage = 1 << 20;
/* A companion sends its whole handshake at once, a few hundred bytes. */
constexpr int kHandshakeMs = 3000;
constexpr int kMaxHandshakes = 64;
constexpr int kHandshakeGraceMs = 200;
constexpr qint64 kMaxHandshakeBytes = 8 << 10;

class SslEchoServer : public QObject
{
	Q_OBJECT

      public:
	/* Listens on 127.0.0.1:port; token is the run's shared token, the three ids are
	 * copied for the "ok" reply. */
	SslEchoServer(quint16 port, const char *taviid, const char *roomid, const char *sessionid,
		      const std::string &token, int auth_ms, QObject *parent = nullptr);
	~SslEchoServer() override;

	/* Sends text to every authenticated client. */
	void Broadcast(const QString &text);
	bool IsListening() const;
	/* Entries of the client list (a socket authenticated twice counts twice). */
	int ClientCount();
	/* The port it listens on (0 when not listening). */
	quint16 Port() const;
	/* The port it was to listen on when another program holds it, else 0. */
	quint16 TakenPort() const;

	/* The reply to one text from a client; *accepted is set when the text authenticates
	 * the client, *refused when it names a wrong token ("ec" 5). */
	QByteArray HandleTextMessage(const QByteArray &text, bool *accepted, bool *refused) const;

	/* The 88-byte refusal with this "ec". */
	static QByteArray ErrorReply(int ec);

      private slots:
	void onTcpConnection();
	void onNewConnection();
	void processTextMessage(const QString &message);
	void processBinaryMessage(const QByteArray &message);
	void socketDisconnected();
	void onSslErrors(const QList<QSslError> &errors);

      private:
	bool CheckToken(const char *token) const;
	/* Hands socket to the WebSocket server once its whole handshake request is in. */
	void CheckHandshake(QTcpSocket *socket);
	void DropHandshake(QTcpSocket *socket);

	QTcpServer *m_listener;
	QList<QTcpSocket *> m_handshaking; /* oldest first */
	bool m_boundPending = false;
	QWebSocketServer *m_pWebSocketServer;
	QList<QWebSocket *> m_clients;
	std::string m_taviid, m_roomid, m_sessionid, m_token;
	int m_authMs;
	quint16 m_takenPort = 0;
	std::mutex m_mutex;
};

/* CIMtavi: the main program's client of the room's IM WebSocket, and the owner of the vote
 * companion's local server (ssl-echo-server.h).
 *
 * It opens "wss://" + the IM host + "/ws/im" (im-settings.h), with peer and host name
 * verification, TLS 1.2 or newer, against the settings' authorities.  On connection it
 * sends "Sauth" (msg_id 1, the session store's account, room and token, "role" "2") and a
 * "Ping" every ping interval (msg_id from a process-wide counter that starts at 2); after
 * a disconnection it reopens every reconnect interval until connected again.  Every
 * received text waits in a bounded queue (im-text-queue.h: the oldest chat goes first when
 * it is full) for its own one-thread pool, where ImMessageRouter decodes it in arrival order
 * (im-message-router.h: which units reach TaviMediaLinkAdaptor and PKApi), and, while
 * forwarding is on, is broadcast unchanged to the authenticated companions.
 *
 * What a server can make it hold is bounded: a frame or message longer than
 * kMaxIncomingBytes closes the connection with 1009 (too much data), the socket buffers at
 * most one such frame, and a server that goes on sending while it reads nothing of what
 * the client sends (every ping it sends is answered by the toolkit with a pong that cannot
 * be turned off or held back) is dropped once kMaxUnsentBytes wait to be sent.  Both
 * reconnect on the usual schedule.
 *
 * Close stops both timers and leaves the client closed (no reopening, no local server)
 * until the next Start.  The destructor drops messages that are queued but not started
 * (they return at once), lets the one in progress finish and joins the worker.
 *
 * One instance exists at a time, held weakly in a process-wide slot: when its parent
 * window deletes it, the slot reads as empty.  The socket, the timers, the local server and
 * every slot and static member live on the interface thread.  The account id, room id,
 * token and session id are never logged. */
#pragma once

#include <QAbstractSocket>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslError>
#include <QSslSocket>
#include <QTimer>
#include <QWebSocket>

#include "im-text-queue.h"

#include <atomic>
#include <memory>
#include <string>

class ImMessageRouter;
class ImUnitTargets;
class SslEchoServer;
class ThreadPool;

class CIMtavi : public QObject
{
	Q_OBJECT

      public:
	/* Far above any text of the service. */
	static constexpr quint64 kMaxIncomingBytes = 1u << 20;
	/* Far above what the client itself sends between two of the server's reads. */
	static constexpr qint64 kMaxUnsentBytes = 1 << 20;

	/* A client whose units go to targets (null: LiveImTargets()).  Not started. */
	explicit CIMtavi(QObject *parent = nullptr, ImUnitTargets *targets = nullptr);
	~CIMtavi() override;

	/* Closes and deletes the current instance (logged "im instanse"), then makes a new one
	 * with this parent, stores it and starts it. */
	static CIMtavi *CreateInstance(QObject *parent);
	/* Closes the instance, if any. */
	static void CloseInstance();
	/* Deletes the instance, if any, and empties the slot. */
	static void DestroyInstance();
	/* The current instance, or null. */
	static CIMtavi *Instance();

	/* True when an instance exists and its local server listens: only then may the
	 * companion start, as it hands the token to whoever holds the port. */
	static bool PlugServerListening();
	/* The companion's port when an instance exists and another program holds that port
	 * (its local server could not listen there), else 0. */
	static quint16 PlugPortTaken();

	/* The run's token that the vote companion proves itself with: 32 random lowercase
	 * hexadecimal characters, made once per process.  Hand it over privately (the
	 * companion's environment), never on a command line or in a log. */
	static std::string PlugToken();

	/* Vote commands to the authenticated companions: {"Message.Control.data":{...},
	 * "type":command} without white space, numbers in the order given.  Nothing without
	 * an instance; without a local server the text is only logged. */
	static void SendPlugCommand(const char *command);
	static void SendPlugCommandInt(const char *command, const char *key, int value);
	static void SendPlugCommandInt2(const char *command, const char *key1, int value1,
					const char *key2, int value2);
	/* Stops (true) or resumes forwarding the room's texts to the companions; commands
	 * go on.  The instance, or null (nothing done) without one. */
	static CIMtavi *SetPlugPaused(bool paused);

	/* Opens the socket and the local server with the session store's ids. */
	void Start();
	/* Closes the socket (code 1000), stops both timers, deletes the local server. */
	void Close();
	/* Sends "Sauth"; the bytes sent, or -1 when not connected. */
	qint64 SendSauth(const char *taviid, const char *roomid, const char *token);

	bool IsConnected() const { return m_bConnected; }
	SslEchoServer *LocalServer() const { return m_pServer; }

	/* Decodes and routes one text; the worker's task. */
	void ProcessMessage(const std::string &message);

      public slots:
	void onConnected();
	void onDisConnected();
	void onError(QAbstractSocket::SocketError error);
	void onSslErrors(const QList<QSslError> &errors);
	void reconnect();
	void SendPing();
	void onTextMessageReceived(const QString &message);

      private:
	void OpenSocket();
	/* Drops a connection whose peer has left more than kMaxUnsentBytes unread. */
	void CheckUnsent();
	/* The worker's task: routes the waiting texts until none is left. */
	void DrainTexts();

	std::atomic<bool> m_bConnected{false};
	std::atomic<bool> m_bClosing{false};
	bool m_bClosed = false;
	bool m_bForward = true;
	QTimer m_reconnectTimer;
	QTimer m_pingTimer;
	QWebSocket m_socket;
	/* The toolkit's TLS socket under m_socket while connected: it alone tells how much
	 * waits to be sent. */
	QPointer<QSslSocket> m_tls;
	ImTextQueue m_texts;
	SslEchoServer *m_pServer = nullptr;
	std::unique_ptr<ImMessageRouter> m_router;
	std::unique_ptr<ThreadPool> m_pool;
};

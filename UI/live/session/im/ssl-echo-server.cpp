/* The vote companion's local WebSocket server: authentication by the run's token, the
 * binary echo and the broadcasts. */
#include "ssl-echo-server.h"

#include "im-json-quote.h"

#include <QDebug>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

#include <cjson/cJSON.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

/* A socket property: set once the socket has authenticated. */
constexpr char kAuthenticated[] = "tavi_plug_authenticated";

bool is_authenticated(const QWebSocket *socket)
{
	return socket->property(kAuthenticated).toBool();
}

/* A listening socket on 127.0.0.1:port with the system's longest accept queue, so that a
 * burst of connections does not make the kernel drop a companion's (which would then
 * wait for its connect to be retried, a second and more); -errno on failure. */
int ListenLoopback(quint16 port)
{
	const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return -errno;
	const int on = 1;
	setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
	sockaddr_in addr{};
	addr.sin_family = AF_INET;
	addr.sin_port = htons(port);
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	if (bind(fd, (sockaddr *)&addr, sizeof(addr)) != 0 || listen(fd, SOMAXCONN) != 0) {
		const int err = errno;
		close(fd);
		return -err;
	}
	return fd;
}

} // namespace

SslEchoServer::SslEchoServer(quint16 port, const char *taviid, const char *roomid,
			     const char *sessionid, const std::string &token, int auth_ms,
			     QObject *parent)
    : QObject(parent), m_listener(new QTcpServer(this)),
      m_pWebSocketServer(
	  new QWebSocketServer(QStringLiteral("server"), QWebSocketServer::NonSecureMode, this)),
      m_taviid(taviid ? taviid : ""), m_roomid(roomid ? roomid : ""),
      m_sessionid(sessionid ? sessionid : ""), m_token(token), m_authMs(auth_ms)
{
	/* Browsers always send an Origin and the companion never does: a handshake that
	 * carries one comes from a web page and is refused (403). */
	connect(m_pWebSocketServer, &QWebSocketServer::originAuthenticationRequired, this,
		[](QWebSocketCorsAuthenticator *cors) { cors->setAllowed(cors->origin().isEmpty()); });
	/* The connections are accepted here and reach the WebSocket server only with their
	 * whole handshake request, so that its work never waits on a slow peer. */
	m_pWebSocketServer->setHandshakeTimeout(kHandshakeMs);
	connect(m_pWebSocketServer, &QWebSocketServer::newConnection, this,
		&SslEchoServer::onNewConnection);
	connect(m_pWebSocketServer, &QWebSocketServer::sslErrors, this,
		&SslEchoServer::onSslErrors);
	const int fd = ListenLoopback(port);
	if (fd >= 0 && m_listener->setSocketDescriptor(fd)) {
		connect(m_listener, &QTcpServer::newConnection, this,
			&SslEchoServer::onTcpConnection);
		qDebug() << "SSL Echo Server listening on port" << m_listener->serverPort();
	} else {
		const int err = fd < 0 ? -fd : EBADF;
		if (fd >= 0)
			close(fd);
		qWarning().noquote()
		    << QString("Local WebSocket server cannot listen on port %1: %2")
			   .arg(port)
			   .arg(QString::fromLocal8Bit(strerror(err)));
		if (err == EADDRINUSE)
			m_takenPort = port;
	}
}

SslEchoServer::~SslEchoServer()
{
	m_listener->close();
	m_pWebSocketServer->close();
	std::lock_guard<std::mutex> lock(m_mutex);
	m_clients.clear();
}

bool SslEchoServer::IsListening() const
{
	return m_listener->isListening();
}

int SslEchoServer::ClientCount()
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_clients.size();
}

quint16 SslEchoServer::Port() const
{
	return m_listener->serverPort();
}

quint16 SslEchoServer::TakenPort() const
{
	return m_takenPort;
}

void SslEchoServer::Broadcast(const QString &text)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	/* Written out at once: the last command ("plug_stop" from the closing window) must
	 * leave before the server and its sockets go. */
	for (QWebSocket *client : m_clients) {
		client->sendTextMessage(text);
		client->flush();
	}
}

void SslEchoServer::onTcpConnection()
{
	while (QTcpSocket *socket = m_listener->nextPendingConnection()) {
		m_handshaking.append(socket);
		connect(socket, &QTcpSocket::readyRead, this,
			[this, socket]() { CheckHandshake(socket); });
		connect(socket, &QTcpSocket::disconnected, this,
			[this, socket]() { DropHandshake(socket); });
		QTimer::singleShot(kHandshakeMs, socket, [this, socket]() {
			if (m_handshaking.contains(socket))
				DropHandshake(socket);
		});
		CheckHandshake(socket);
	}
	/* The bound is kept once the connections that came together had a moment to send
	 * their handshake: a companion, which sends it at once, is handed on by then, even
	 * amid a burst of others; the oldest unfinished ones give way. */
	if (m_handshaking.size() > kMaxHandshakes && !m_boundPending) {
		m_boundPending = true;
		QTimer::singleShot(kHandshakeGraceMs, this, [this]() {
			m_boundPending = false;
			/* A busy thread may not have read yet what came meanwhile: what each
			 * connection has sent so far is taken in, without waiting, so that a
			 * handshake that arrived whole is handed on rather than dropped. */
			const QList<QTcpSocket *> waiting = m_handshaking;
			for (QTcpSocket *socket : waiting)
				if (m_handshaking.contains(socket))
					socket->waitForReadyRead(0);
			while (m_handshaking.size() > kMaxHandshakes)
				DropHandshake(m_handshaking.first());
		});
	}
}

void SslEchoServer::CheckHandshake(QTcpSocket *socket)
{
	if (!m_handshaking.contains(socket))
		return;
	const QByteArray head = socket->peek(kMaxHandshakeBytes);
	if (!head.contains("\r\n\r\n")) {
		if (head.size() >= kMaxHandshakeBytes)
			DropHandshake(socket);
		return;
	}
	m_handshaking.removeOne(socket);
	disconnect(socket, nullptr, this, nullptr);
	m_pWebSocketServer->handleConnection(socket);
}

void SslEchoServer::DropHandshake(QTcpSocket *socket)
{
	if (!m_handshaking.removeOne(socket))
		return;
	disconnect(socket, nullptr, this, nullptr);
	socket->abort();
	socket->deleteLater();
}

void SslEchoServer::onNewConnection()
{
	QWebSocket *socket = m_pWebSocketServer->nextPendingConnection();
	if (!socket)
		return;
	socket->setParent(this);
	/* Set before the event loop reads a frame: the handshake's completion calls this
	 * directly.  An accepted "Sauth" raises them. */
	socket->setMaxAllowedIncomingFrameSize(kUnauthenticatedMaxMessage);
	socket->setMaxAllowedIncomingMessageSize(kUnauthenticatedMaxMessage);
	connect(socket, &QWebSocket::textMessageReceived, this, &SslEchoServer::processTextMessage);
	connect(socket, &QWebSocket::binaryMessageReceived, this,
		&SslEchoServer::processBinaryMessage);
	connect(socket, &QWebSocket::disconnected, this, &SslEchoServer::socketDisconnected);
	qDebug() << "Client connected:" << socket->peerName() << socket->origin();
	QTimer::singleShot(m_authMs, socket, [socket]() {
		if (!is_authenticated(socket))
			socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
	});
}

QByteArray SslEchoServer::ErrorReply(int ec)
{
	return QByteArray("{ \"up_msg_id\" : \"1\", \"data\" : {\"em\":\"鉴权信息错\", \"ec\" : ") +
	       QByteArray::number(ec) + "}, \"type\" : \"sauth_ret\" }";
}

bool SslEchoServer::CheckToken(const char *token) const
{
	const size_t n = strlen(token);
	if (n != m_token.size())
		return false;
	unsigned char diff = 0;
	for (size_t i = 0; i < n; ++i)
		diff |= (unsigned char)(token[i] ^ m_token[i]);
	return diff == 0 && !m_token.empty();
}

QByteArray SslEchoServer::HandleTextMessage(const QByteArray &text, bool *accepted,
					    bool *refused) const
{
	*accepted = *refused = false;
	std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_Parse(text.constData()),
							     &cJSON_Delete);
	if (!root) {
		qDebug() << "receive errno : " << text;
		return ErrorReply(2);
	}
	const cJSON *type = cJSON_GetObjectItem(root.get(), "type");
	if (!type) {
		qDebug() << "No 'type' fields in json : " << text;
		return ErrorReply(2);
	}
	if (!cJSON_IsString(type) || strcmp(type->valuestring, "Sauth") != 0)
		return QByteArray();
	const cJSON *data = cJSON_GetObjectItem(root.get(), "data");
	if (!data)
		return ErrorReply(3);
	const cJSON *token = cJSON_GetObjectItem(data, "token");
	if (!token)
		return ErrorReply(4);
	if (!cJSON_IsString(token) || !CheckToken(token->valuestring)) {
		*refused = true;
		return ErrorReply(5);
	}
	*accepted = true;
	return QByteArray::fromStdString(
	    "{\"up_msg_id\": \"1\",\"data\": {\"em\": \"ok\",\"ec\": 0,"
	    "\"taviid\": " +
	    ImJsonQuoted(m_taviid) + ",\"roomid\": " + ImJsonQuoted(m_roomid) +
	    ",\"token\": " + ImJsonQuoted(m_sessionid) + "},\"type\": \"sauth_ret\"\t}");
}

void SslEchoServer::processTextMessage(const QString &message)
{
	auto *socket = qobject_cast<QWebSocket *>(sender());
	if (!socket)
		return;
	bool accepted = false, refused = false;
	const QByteArray reply = HandleTextMessage(message.toUtf8(), &accepted, &refused);
	if (accepted) {
		socket->setProperty(kAuthenticated, true);
		socket->setMaxAllowedIncomingFrameSize(kAuthenticatedMaxMessage);
		socket->setMaxAllowedIncomingMessageSize(kAuthenticatedMaxMessage);
		std::lock_guard<std::mutex> lock(m_mutex);
		m_clients.append(socket);
	}
	socket->sendTextMessage(QString::fromUtf8(reply));
	if (refused) {
		socket->flush();
		socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
	}
}

void SslEchoServer::processBinaryMessage(const QByteArray &message)
{
	auto *socket = qobject_cast<QWebSocket *>(sender());
	if (!socket)
		return;
	/* Before "Sauth" only small texts are taken: nothing goes back to a stranger. */
	if (!is_authenticated(socket)) {
		socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
		return;
	}
	socket->sendBinaryMessage(message);
}

void SslEchoServer::socketDisconnected()
{
	qDebug() << "Client disconnected";
	auto *socket = qobject_cast<QWebSocket *>(sender());
	if (!socket)
		return;
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_clients.removeAll(socket);
	}
	socket->deleteLater();
}

void SslEchoServer::onSslErrors(const QList<QSslError> &)
{
	qDebug() << "Ssl errors occurred";
}

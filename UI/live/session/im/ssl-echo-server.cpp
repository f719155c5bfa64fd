/* The vote companion's local WebSocket server: authentication by the run's token, the
 * binary echo and the broadcasts. */
#include "ssl-echo-server.h"

#include "im-json-quote.h"

#include <QDebug>
#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

#include <cjson/cJSON.h>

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

} // namespace

SslEchoServer::SslEchoServer(quint16 port, const char *taviid, const char *roomid,
			     const char *sessionid, const std::string &token, int auth_ms,
			     QObject *parent)
    : QObject(parent), m_pWebSocketServer(new QWebSocketServer(
			   QStringLiteral("server"), QWebSocketServer::NonSecureMode, this)),
      m_taviid(taviid ? taviid : ""), m_roomid(roomid ? roomid : ""),
      m_sessionid(sessionid ? sessionid : ""), m_token(token), m_authMs(auth_ms)
{
	/* Browsers always send an Origin and the companion never does: a handshake that
	 * carries one comes from a web page and is refused (403). */
	connect(m_pWebSocketServer, &QWebSocketServer::originAuthenticationRequired, this,
		[](QWebSocketCorsAuthenticator *cors) { cors->setAllowed(cors->origin().isEmpty()); });
	if (m_pWebSocketServer->listen(QHostAddress::LocalHost, port)) {
		connect(m_pWebSocketServer, &QWebSocketServer::newConnection, this,
			&SslEchoServer::onNewConnection);
		connect(m_pWebSocketServer, &QWebSocketServer::sslErrors, this,
			&SslEchoServer::onSslErrors);
		qDebug() << "SSL Echo Server listening on port" << m_pWebSocketServer->serverPort();
	} else {
		qWarning().noquote() << QString("Local WebSocket server cannot listen on port %1: %2")
					    .arg(port)
					    .arg(m_pWebSocketServer->errorString());
		/* The WebSocket server tells no socket error; a plain listener on the same
		 * address tells whether the port is held. */
		QTcpServer probe;
		if (!probe.listen(QHostAddress::LocalHost, port) &&
		    probe.serverError() == QAbstractSocket::AddressInUseError)
			m_takenPort = port;
	}
}

SslEchoServer::~SslEchoServer()
{
	m_pWebSocketServer->close();
	std::lock_guard<std::mutex> lock(m_mutex);
	m_clients.clear();
}

bool SslEchoServer::IsListening() const
{
	return m_pWebSocketServer->isListening();
}

int SslEchoServer::ClientCount()
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_clients.size();
}

quint16 SslEchoServer::Port() const
{
	return m_pWebSocketServer->serverPort();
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

/* The room IM client: connection, sign-in, ping, reconnection and the hand-over of texts to
 * the worker and to the companions. */
#include "im-tavi.h"

#include "chat-room-manager.h"
#include "im-message-router.h"
#include "im-json-quote.h"
#include "im-settings.h"
#include "ssl-echo-server.h"
#include "text-helpers.h"
#include "thread-pool.h"

#include <util/base.h>

#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{

QPointer<CIMtavi> g_instance;
/* Shared by every instance and never reset: the first ping of the process carries 2. */
int64_t g_pingId = 2;

QUrl ImUrl()
{
	return QUrl(QString::fromStdString("wss://" + GetImSettings().host + "/ws/im"));
}

} // namespace

CIMtavi::CIMtavi(QObject *parent, ImUnitTargets *targets)
    : QObject(parent), m_socket(QString(), QWebSocketProtocol::Version13),
      m_router(std::make_unique<ImMessageRouter>(targets ? *targets : LiveImTargets())),
      m_pool(std::make_unique<ThreadPool>(1))
{
	const ImSettings settings = GetImSettings();
	m_reconnectTimer.setInterval(settings.reconnect_ms);
	m_pingTimer.setInterval(settings.ping_ms);
	m_socket.setMaxAllowedIncomingFrameSize(kMaxIncomingBytes);
	m_socket.setMaxAllowedIncomingMessageSize(kMaxIncomingBytes);
	/* The toolkit reads a frame only once all of it is buffered: room for the longest
	 * frame and its header, and no more. */
	m_socket.setReadBufferSize((qint64)kMaxIncomingBytes + 14);
	connect(&m_socket, &QWebSocket::connected, this, &CIMtavi::onConnected);
	connect(&m_socket, &QWebSocket::sslErrors, this, &CIMtavi::onSslErrors);
	connect(&m_socket, &QWebSocket::disconnected, this, &CIMtavi::onDisConnected);
	connect(&m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
		&CIMtavi::onError);
	connect(&m_socket, &QWebSocket::textMessageReceived, this, &CIMtavi::onTextMessageReceived);
	connect(&m_reconnectTimer, &QTimer::timeout, this, &CIMtavi::reconnect);
	connect(&m_pingTimer, &QTimer::timeout, this, &CIMtavi::SendPing);
}

CIMtavi::~CIMtavi()
{
	/* Waiting texts are dropped; the text in progress finishes before the pool joins. */
	m_bClosing = true;
	Close();
	m_texts.Clear();
	m_pool->clear_tasks();
	m_pool.reset();
}

CIMtavi *CIMtavi::CreateInstance(QObject *parent)
{
	if (g_instance) {
		g_instance->Close();
		delete g_instance.data();
		blog(LOG_DEBUG, "im instanse");
	}
	g_instance = new CIMtavi(parent);
	g_instance->Start();
	return g_instance;
}

void CIMtavi::CloseInstance()
{
	if (g_instance)
		g_instance->Close();
}

void CIMtavi::DestroyInstance()
{
	delete g_instance.data();
	g_instance = nullptr;
}

CIMtavi *CIMtavi::Instance()
{
	return g_instance;
}

std::string CIMtavi::PlugToken()
{
	static const std::string token = [] {
		QRandomGenerator *random = QRandomGenerator::system();
		static const char hex[] = "0123456789abcdef";
		std::string t(32, '0');
		for (char &c : t)
			c = hex[random->bounded(16)];
		return t;
	}();
	return token;
}

bool CIMtavi::PlugServerListening()
{
	CIMtavi *client = Instance();
	return client && client->m_pServer && client->m_pServer->IsListening();
}

quint16 CIMtavi::PlugPortTaken()
{
	CIMtavi *client = Instance();
	return client && client->m_pServer ? client->m_pServer->TakenPort() : 0;
}

void CIMtavi::Start()
{
	m_bClosed = false;
	OpenSocket();
	chatRoomManager &store = chatRoomManager::get_instance();
	const ImSettings settings = GetImSettings();
	delete m_pServer;
	m_pServer = new SslEchoServer((quint16)settings.plug_port, store.GetTaviid().c_str(),
				      store.GetRoomId().c_str(), store.GetSessionId().c_str(),
				      PlugToken(), settings.plug_auth_ms, this);
}

void CIMtavi::Close()
{
	m_bClosed = true;
	m_reconnectTimer.stop();
	m_pingTimer.stop();
	m_socket.close(QWebSocketProtocol::CloseCodeNormal, QString());
	delete m_pServer;
	m_pServer = nullptr;
}

void CIMtavi::OpenSocket()
{
	const ImSettings settings = GetImSettings();
	QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
	if (!settings.ca_bundle.empty())
		conf.setCaCertificates(QSslCertificate::fromPath(
		    QString::fromStdString(settings.ca_bundle), QSsl::Pem));
	conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
	conf.setProtocol(QSsl::TlsV1_2OrLater);
	m_socket.setSslConfiguration(conf);
	m_socket.open(ImUrl());
}

qint64 CIMtavi::SendSauth(const char *taviid, const char *roomid, const char *token)
{
	if (!m_bConnected)
		return -1;
	char head[96];
	snprintf(head, sizeof(head),
		 "{\"msg_id\": 1,\"client_time\" :%lld,\"type\" : \"Sauth\",\"data\" : {",
		 (long long)GetLocalTimeMs());
	const std::string text =
	    std::string(head) + "\"taviid\": " + ImJsonQuoted(taviid ? taviid : "") + "," +
	    "\"roomid\" : " + ImJsonQuoted(roomid ? roomid : "") + "," +
	    "\"token\" : " + ImJsonQuoted(token ? token : "") + ",\"role\" : \"2\"}}";
	return m_socket.sendTextMessage(QString::fromStdString(text));
}

void CIMtavi::onConnected()
{
	/* A reopened socket replaces the toolkit's TLS socket; the one left from before is
	 * closed. */
	m_tls = nullptr;
	for (QSslSocket *tls :
	     m_socket.findChildren<QSslSocket *>(QString(), Qt::FindDirectChildrenOnly))
		if (tls->state() == QAbstractSocket::ConnectedState)
			m_tls = tls;
	if (m_tls)
		connect(m_tls, &QIODevice::readyRead, this, &CIMtavi::CheckUnsent,
			Qt::UniqueConnection);
	else
		blog(LOG_WARNING, "IM: the socket's unsent bytes cannot be watched");
	m_reconnectTimer.stop();
	m_pingTimer.start(GetImSettings().ping_ms);
	m_bConnected = true;
	chatRoomManager &store = chatRoomManager::get_instance();
	SendSauth(store.GetTaviid().c_str(), store.GetRoomId().c_str(), store.GetToken().c_str());
	blog(LOG_INFO, "IM Connected OK");
}

void CIMtavi::onDisConnected()
{
	if (m_socket.closeCode() != QWebSocketProtocol::CloseCodeNormal)
		blog(LOG_WARNING, "IM closed with code %d: %s", (int)m_socket.closeCode(),
		     m_socket.closeReason().toUtf8().constData());
	m_bConnected = false;
	m_pingTimer.stop();
	if (!m_bClosed)
		m_reconnectTimer.start(GetImSettings().reconnect_ms);
	blog(LOG_INFO, "IM DisConnected");
}

void CIMtavi::onError(QAbstractSocket::SocketError error)
{
	blog(LOG_ERROR, "IM Error: im connect failed, SocketError:%d, %s", (int)error,
	     m_socket.errorString().toUtf8().constData());
	/* A refused upgrade (an HTTP error instead of 101) reports this error and no
	 * disconnection: without a retry here the room's messages would stop for good.  It is
	 * retried on the same schedule as a dropped connection; a disconnection that follows
	 * only restarts the same timer. */
	if (!m_bClosed && m_socket.state() != QAbstractSocket::ConnectedState)
		m_reconnectTimer.start(GetImSettings().reconnect_ms);
}

void CIMtavi::onSslErrors(const QList<QSslError> &errors)
{
	/* Not ignored: the handshake ends and the reconnect timer takes over. */
	blog(LOG_ERROR, "ssl Error: im connect failed %d", (int)errors.size());
}

void CIMtavi::reconnect()
{
	if (m_bClosed)
		return;
	m_socket.abort();
	OpenSocket();
	blog(LOG_INFO, "IM reconnect");
}

void CIMtavi::SendPing()
{
	const int64_t id = g_pingId++;
	if (!m_bConnected)
		return;
	char text[160];
	snprintf(text, sizeof(text),
		 "{\"msg_id\":%" PRId64 ",\"client_time\":%" PRId64
		 ",\"type\":\"Ping\",\"data\":{}}",
		 id, (int64_t)GetLocalTimeMs());
	m_socket.sendTextMessage(QString::fromUtf8(text));
}

void CIMtavi::CheckUnsent()
{
	if (!m_tls)
		return;
	const qint64 unsent = m_tls->bytesToWrite() + m_tls->encryptedBytesToWrite();
	if (unsent <= kMaxUnsentBytes)
		return;
	/* It sends but reads nothing: each ping it sends would cost another pong held here. */
	blog(LOG_WARNING, "IM server reads nothing of %lld bytes sent to it: connection dropped",
	     (long long)unsent);
	m_tls = nullptr;
	m_socket.abort();
}

void CIMtavi::onTextMessageReceived(const QString &message)
{
	std::string text = message.toUtf8().toStdString();
	const bool chat = ImTextIsChat(text);
	const ImTextQueue::Pushed pushed = m_texts.Push(std::move(text), chat);
	if (pushed.firstDrop)
		blog(LOG_WARNING,
		     "IM texts arrive faster than they are handled: the oldest chat is dropped");
	if (pushed.wake)
		m_pool->enqueue([this]() { DrainTexts(); });
	if (m_bForward && m_pServer)
		m_pServer->Broadcast(message);
}

void CIMtavi::DrainTexts()
{
	std::string text;
	while (!m_bClosing && m_texts.Pop(text))
		ProcessMessage(text);
	if (const uint64_t dropped = m_texts.TakeDropped())
		blog(LOG_WARNING, "IM dropped %llu texts while its queue was full",
		     (unsigned long long)dropped);
}

void CIMtavi::ProcessMessage(const std::string &message)
{
	if (m_bClosing)
		return;
	m_router->Process(message);
}

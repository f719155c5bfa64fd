/* The companion's link to the studio's local server. */
#include "plug-link.h"

#include "wnd-remind.h"

#include <QDebug>
#include <QRegularExpression>
#include <QUrl>

#include <cstdlib>

namespace taviplug
{

const std::string &PlugSharedToken()
{
	static const std::string token = [] {
		const char *value = getenv("TAVI_PLUG_TOKEN");
		std::string t = value ? value : "";
		unsetenv("TAVI_PLUG_TOKEN");
		for (char c : t)
			if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
			      (c >= 'A' && c <= 'F')))
				return std::string();
		return t;
	}();
	return token;
}

QString SauthMessage(const std::string &token)
{
	return QString::fromStdString("{\"msg_id\": 1,\"type\": \"Sauth\",\"data\": {\"token\": \"" +
				      token + "\"}}");
}

QString MaskTokenValues(const QString &text)
{
	static const QRegularExpression token_value(
	    "(\"token\"\\s*:\\s*\")(?:[^\"\\\\]|\\\\.)*\"",
	    QRegularExpression::CaseInsensitiveOption);
	QString masked = text;
	return masked.replace(token_value, "\\1***\"");
}

CIMtavi::CIMtavi(QObject *parent)
    : QObject(parent), socket_(QString(), QWebSocketProtocol::Version13)
{
	reconnect_timer_.setSingleShot(false);
}

CIMtavi::~CIMtavi()
{
	Close();
}

void CIMtavi::SetMessageHandler(PlugMessageHandler handler, QWidget *widget)
{
	handler_ = handler;
	widget_ = widget;
	Start();
}

void CIMtavi::Start()
{
	if (closed_)
		return;
	if (!started_) {
		started_ = true;
		connect(&socket_, &QWebSocket::connected, this, &CIMtavi::onConnected);
		connect(&socket_, &QWebSocket::sslErrors, this, &CIMtavi::onSslErrors);
		connect(&socket_, &QWebSocket::disconnected, this, &CIMtavi::onDisConnected);
		connect(&socket_, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error),
			this, &CIMtavi::onError);
		connect(&socket_, &QWebSocket::textMessageReceived, this,
			&CIMtavi::onTextMessageReceived);
		connect(&reconnect_timer_, &QTimer::timeout, this, &CIMtavi::reconnect);
	}
	socket_.open(QUrl(server_url_));
}

void CIMtavi::Close()
{
	if (closed_)
		return;
	closed_ = true;
	handler_ = nullptr;
	widget_ = nullptr;
	reconnect_timer_.stop();
	/* The close frame is written out before the socket goes, so the studio sees a
	 * normal end rather than a dropped connection. */
	if (socket_.state() == QAbstractSocket::ConnectedState) {
		socket_.close(QWebSocketProtocol::CloseCodeNormal, QString());
		socket_.flush();
	}
	socket_.abort();
}

void CIMtavi::onConnected()
{
	reconnect_timer_.stop();
	socket_.sendTextMessage(SauthMessage(PlugSharedToken()));
}

void CIMtavi::onTextMessageReceived(QString message)
{
	if (!handler_ || !widget_)
		return;
	const QByteArray text = message.toUtf8();
	handler_(text.constData(), widget_);
}

void CIMtavi::onDisConnected()
{
	if (closed_)
		return;
	reconnect_timer_.start(reconnect_ms_);
}

void CIMtavi::reconnect()
{
	if (closed_)
		return;
	socket_.abort();
	socket_.open(QUrl(server_url_));
}

void CIMtavi::onError(QAbstractSocket::SocketError error)
{
	qDebug() << "plug link error" << error;
	if (error_shown_ || closed_)
		return;
	error_shown_ = true;
	/* The box runs its own event loop: the attempts go on meanwhile. */
	if (!reconnect_timer_.isActive())
		reconnect_timer_.start(reconnect_ms_);
	CWndRemind::Ask(QString::fromUtf8("错误"), QString::fromUtf8("连接失败<br>请开启TAVI开播!"),
			widget_, "确定");
}

/* The address is plain ws to the loopback: there is no TLS to relax, and errors of a
 * secure address are never ignored. */
void CIMtavi::onSslErrors(QList<QSslError> errors)
{
	qDebug() << "plug link TLS errors" << errors.size();
}

} // namespace taviplug

/* CIMtavi (the companion's own; the studio's room client of the same name is another
 * class): the plain WebSocket link to the studio's local server at ws://127.0.0.1:11111.
 * After each connection it sends "Sauth" with the run's shared token; every text received
 * goes to one handler together with the widget it serves; after a drop or a failed attempt
 * it tries again every 3 s until Close.  The first failure shows the reminder box once per
 * process.  Interface thread only. */
#pragma once

#include <QAbstractSocket>
#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QTimer>
#include <QWebSocket>

#include <string>

class QWidget;

namespace taviplug
{

/* Receives one text (UTF-8, valid during the call) and the widget given with it. */
typedef void (*PlugMessageHandler)(const char *text, QWidget *widget);

/* The run's shared token: TAVI_PLUG_TOKEN as the studio handed it over, read on the first
 * call and then removed from the environment.  Only hexadecimal digits are taken (anything
 * else gives an empty token, which the studio refuses). */
const std::string &PlugSharedToken();

/* The "Sauth" text for token, spaced as the studio's server expects. */
QString SauthMessage(const std::string &token);

/* The text with the value of every "token" member masked, for debug lines. */
QString MaskTokenValues(const QString &text);

class CIMtavi : public QObject
{
	Q_OBJECT

      public:
	explicit CIMtavi(QObject *parent = nullptr);
	~CIMtavi() override;

	/* Stores both, then Start. */
	void SetMessageHandler(PlugMessageHandler handler, QWidget *widget);
	/* Makes the connections (once) and opens the server address. */
	void Start();
	/* Ends the link for good: no handler call and no attempt after it; an open link is
	 * closed with code 1000 (normal). */
	void Close();

	/* The server address; tests point it at another port before Start. */
	void SetServerUrl(const QString &url) { server_url_ = url; }
	/* The reconnect interval (3000 ms); tests shorten it. */
	void SetReconnectInterval(int ms) { reconnect_ms_ = ms; }

      private slots:
	void onConnected();
	void onTextMessageReceived(QString message);
	void onError(QAbstractSocket::SocketError error);
	void onSslErrors(QList<QSslError> errors);
	void onDisConnected();
	void reconnect();

      private:
	QWebSocket socket_;
	QTimer reconnect_timer_;
	bool error_shown_ = false;
	bool started_ = false;
	bool closed_ = false;
	PlugMessageHandler handler_ = nullptr;
	QWidget *widget_ = nullptr;
	QString server_url_ = "ws://127.0.0.1:11111";
	int reconnect_ms_ = 3000;
};

} // namespace taviplug

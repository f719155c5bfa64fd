/* ServiceWebPage: the page of a private-message view.  It loads and follows only URLs of
 * the service's https web origin (the live endpoints' setting); any other navigation is
 * refused with a redacted log line, so the page's web channel, and what its bridge hands
 * out, reach no other origin.  Interface thread. */
#pragma once

#include <QWebEnginePage>

class ServiceWebPage : public QWebEnginePage
{
	Q_OBJECT

      public:
	/* who names the view in log lines. */
	ServiceWebPage(const char *who, QObject *parent);

	/* Loads url when the rule allows it; false (logged, nothing loaded) otherwise. */
	bool LoadServiceUrl(const QUrl &url);

	/* The service's web origin in force. */
	static QString Origin();

      protected:
	bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

      private:
	bool Allowed(const QUrl &url) const;

	const char *who_;
};

/* The web origin check and the URL form for log lines. */
#include "service-web-url.h"

bool IsServiceWebUrl(const QUrl &url, const QString &origin)
{
	QUrl allowed(origin);
	return url.isValid() && allowed.isValid() && url.scheme() == "https" &&
	       allowed.scheme() == "https" && !url.host().isEmpty() &&
	       url.host().compare(allowed.host(), Qt::CaseInsensitive) == 0 &&
	       url.port(443) == allowed.port(443);
}

QString RedactedUrlText(const QUrl &url)
{
	return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

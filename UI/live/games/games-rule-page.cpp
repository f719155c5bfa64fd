/* The rule page check and its opening. */
#include "games-rule-page.h"

#include "live-endpoints.h"
#include "service-web-url.h"

#include <QDesktopServices>

namespace games
{

namespace
{

/* True when url is https on the API host ("host[:port]", port 443 when absent). */
bool IsApiHostUrl(const QUrl &url)
{
	const QUrl api(QString::fromStdString("https://" + GetLiveEndpoints().api_host));
	return url.scheme() == "https" && api.isValid() &&
	       url.host().compare(api.host(), Qt::CaseInsensitive) == 0 &&
	       url.port(443) == api.port(443);
}

} // namespace

QUrl AllowedRuleUrl(const QString &rule)
{
	if (rule.isEmpty())
		return QUrl();
	const QUrl url(rule, QUrl::StrictMode);
	if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
		return QUrl();
	const QString origin = QString::fromStdString(GetLiveEndpoints().web_origin);
	if (IsServiceWebUrl(url, origin) || IsApiHostUrl(url))
		return url;
	return QUrl();
}

QUrl DefaultRuleUrl()
{
	return QUrl(QString::fromStdString("https://" + GetLiveEndpoints().api_host +
					   "/fep/tavi/fe-live-projects/live-report/rule.html"));
}

bool OpenRulePage(const QUrl &url)
{
	return !url.isEmpty() && QDesktopServices::openUrl(url);
}

} // namespace games

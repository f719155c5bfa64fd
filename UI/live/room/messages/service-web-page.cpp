/* The origin rule of the private-message views. */
#include "service-web-page.h"

#include "live-endpoints.h"
#include "live-log.h"
#include "personal-message-rules.h"
#include "service-web-url.h"

ServiceWebPage::ServiceWebPage(const char *who, QObject *parent)
	: QWebEnginePage(parent), who_(who)
{
}

QString ServiceWebPage::Origin()
{
	return QString::fromStdString(GetLiveEndpoints().web_origin);
}

bool ServiceWebPage::Allowed(const QUrl &url) const
{
	if (IsPersonalMessageUrl(url, Origin()))
		return true;
	LiveLog(LIVE_LOG_WARNING, "%s: refused page %s", who_,
		RedactedUrlText(url).toUtf8().constData());
	return false;
}

bool ServiceWebPage::LoadServiceUrl(const QUrl &url)
{
	if (!Allowed(url))
		return false;
	load(url);
	return true;
}

bool ServiceWebPage::acceptNavigationRequest(const QUrl &url, NavigationType, bool)
{
	/* Frames too: the channel's transport is not promised to stay out of them. */
	return Allowed(url);
}

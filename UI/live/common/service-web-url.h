/* Which web pages a live window may load: https pages of the service's own web origin
 * (a setting, LiveWebOrigin), and how a URL is written into a log line. */
#pragma once

#include <QString>
#include <QUrl>

/* True when url is https with the origin's host and port. */
bool IsServiceWebUrl(const QUrl &url, const QString &origin);

/* url without user information, query and fragment, where secrets travel. */
QString RedactedUrlText(const QUrl &url);

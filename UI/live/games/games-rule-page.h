/* Which rule page the games windows open: a "rule" from the service only when it is https
 * on the service's web origin or on its API host (the endpoint settings); anything else
 * counts as no rule.  The default page is the API host's
 * "/fep/tavi/fe-live-projects/live-report/rule.html".  Opening goes through the system's
 * "open" action (QDesktopServices::openUrl), where tests install a URL handler.
 * Interface thread for opening; the checks on any thread. */
#pragma once

#include <QString>
#include <QUrl>

namespace games
{

/* The rule URL as a page to open, or an empty URL when it is empty or not allowed. */
QUrl AllowedRuleUrl(const QString &rule);

/* The service's default rule page on the API host. */
QUrl DefaultRuleUrl();

/* Opens url with the system's "open" action; false when it is empty or refused. */
bool OpenRulePage(const QUrl &url);

} // namespace games

/* The message kinds' buttons, decisions and actions. */
#include "message-kinds.h"

#include "program-start.h"
#include "service-defaults.h"
#include "updater-ends.h"

#include <QDesktopServices>

#include <cstdlib>

QStringList MessageKindButtons(int kind)
{
	if (kind == 1)
		return {QString("下载安装包"), QString("退出")};
	return {QString("确定")};
}

MessageKindAction DecideMessageKind(int kind, int clicked)
{
	if (kind == 1)
		return clicked == 0 ? MessageKindAction::OpenInstallerAndEnd
				    : MessageKindAction::End;
	if (kind == 2)
		return MessageKindAction::End;
	return MessageKindAction::RestartMain;
}

QUrl InstallerPageUrl()
{
	const char *env = getenv("TAVI_LIVE_WEB_ORIGIN");
	QString origin = env && *env ? QString::fromUtf8(env) : QString(kDefaultServiceWebOrigin);
	while (origin.endsWith('/'))
		origin.chop(1);
	const QUrl url(origin + "/download");
	if (!url.isValid() || url.scheme() != "https" || url.host().isEmpty())
		return QUrl();
	return url;
}

bool ApplyMessageKind(int kind, int clicked)
{
	switch (DecideMessageKind(kind, clicked)) {
	case MessageKindAction::RestartMain:
		return RunMainProgram();
	case MessageKindAction::OpenInstallerAndEnd: {
		const QUrl page = InstallerPageUrl();
		if (!page.isEmpty())
			QDesktopServices::openUrl(page);
		UpdaterEnd(0);
		return true;
	}
	case MessageKindAction::End:
		UpdaterEnd(0);
		return true;
	}
	return false;
}

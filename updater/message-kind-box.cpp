/* The message kinds' box, buttons, decisions and the installer page. */
#include "message-kind-box.h"

#include "service-defaults.h"
#include "tavi-message-box.h"

#include <QDesktopServices>

#include <cstdlib>

// Turns an error kind into button texts, a decision and the box that asks. The index clicked and
// the same kind give the decision, which the caller carries out; nothing is kept between calls.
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
	// Dropping every trailing slash leaves just the one added below: an origin ending in "host//"
	// gives "host/download".
	while (origin.endsWith('/'))
		origin.chop(1);
	const QUrl url(origin + "/download");
	if (!url.isValid() || url.scheme() != "https" || url.host().isEmpty())
		return QUrl();
	return url;
}

void OpenInstallerPage()
{
	const QUrl page = InstallerPageUrl();
	if (!page.isEmpty())
		QDesktopServices::openUrl(page);
}

int ExecMessageKindBox(QWidget *parent, int kind, const QString &msg)
{
	TAVIMessageBox box(parent, true);
	const QStringList buttons = MessageKindButtons(kind);
	// Buttons go in list order, so the index Exec returns matches the one DecideMessageKind tests.
	for (int i = 0; i < buttons.size(); ++i)
		box.AddButton(buttons[i], i == 0);
	return box.Exec("错误", msg);
}

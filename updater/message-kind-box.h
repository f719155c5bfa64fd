/* The box of the update's error messages and its decisions, shared by the updater's window
 * and the main program (which tells an unfinished update in the same box).  The box shows
 * "错误", the message and the buttons of its kind, the first highlighted:
 *   kind 0  "确定"                 start the main program again; if that fails, stay open
 *   kind 1  "下载安装包", "退出"    with index 0 open the installer page; then end, status 0
 *   kind 2  "确定"                 end, status 0 */
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

enum class MessageKindAction {
	RestartMain,         /* RunMainProgram (program-start.h) */
	OpenInstallerAndEnd, /* OpenInstallerPage(), then the end with status 0 */
	End,                 /* the end with status 0 */
};

/* The box's button texts for kind, in order (index 0 first); kinds other than 1 and 2
 * are shown as kind 0. */
QStringList MessageKindButtons(int kind);

/* What follows when the box of kind was answered with button index clicked (any other
 * value, such as a box closed without a button, counts as not index 0). */
MessageKindAction DecideMessageKind(int kind, int clicked);

/* "<web origin>/download": the live service's installer page, where the origin is the
 * web-origin setting (TAVI_LIVE_WEB_ORIGIN, else "https://www.tavi.test").  An origin
 * that is not https gives an empty URL. */
QUrl InstallerPageUrl();

/* Opens InstallerPageUrl() in the default browser; nothing when it is empty. */
void OpenInstallerPage();

/* Shows the box of kind with msg over parent (null: a window of its own) until it is
 * answered; the index of the button clicked, -1 when closed without one.  Interface
 * thread. */
int ExecMessageKindBox(QWidget *parent, int kind, const QString &msg);

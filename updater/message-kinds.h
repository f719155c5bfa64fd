/* The three kinds of error message the update's steps send to the window
 * (signal_msg_box_exec(int type, QString msg)), and what follows each answer.  The
 * window shows the box ("错误", the message, the buttons below, the first highlighted);
 * the decisions and their actions live here, free of widgets.
 *   kind 0  "确定"                 start the main program again; if that fails, stay open
 *   kind 1  "下载安装包", "退出"    with index 0 open the installer page; then end, status 0
 *   kind 2  "确定"                 end, status 0 */
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

enum class MessageKindAction {
	RestartMain,         /* RunMainProgram (program-start.h) */
	OpenInstallerAndEnd, /* open InstallerPageUrl(), then UpdaterEnd(0) */
	End,                 /* UpdaterEnd(0) */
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

/* Carries out the decision: restarts (false when the start failed and the window is to
 * stay open), or opens the page in the default browser (only an https page) and ends.
 * Interface thread. */
bool ApplyMessageKind(int kind, int clicked);

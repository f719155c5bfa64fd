/* CWndAbout: the about dialog of the live main window (version, the hosts' chat group, the
 * web console's address, a notice) with its "检测更新" update check.  Interface thread. */
#pragma once

#include "base-wnd.h"

#include <QString>

#include <string>

class CTitleBar;
class QToolButton;

/* What the dialog shows beside the version: settings with neutral defaults, overridden
 * by TAVI_ABOUT_GROUP, TAVI_ABOUT_CONSOLE and TAVI_ABOUT_NOTICE (read when the dialog is
 * built) and by SetAboutInfo. */
struct AboutInfo {
	QString group_number;
	QString console_address;
	QString notice;
};
AboutInfo GetAboutInfo();
void SetAboutInfo(const AboutInfo &info);

/* How the update check ends the program when the updater is to start (default
 * std::exit); tests replace it. */
void SetAboutExitHook(void (*exit_now)(int code));

class CWndAbout : public BaseWnd
{
	Q_OBJECT

      public:
	/* owner: the main window (a MainWindowServices: its streaming flag is read). */
	explicit CWndAbout(QWidget *owner);

      public slots:
	void on_cancel_clicked();
	/* While streaming only a toast; otherwise the update check: its request runs off
	 * the interface thread (the button is disabled meanwhile), then a toast for "no
	 * update" or a failure, or the program ends for the updater. */
	void on_ok_clicked();

	/* True while the check's request is on its way. */
	bool IsChecking() const { return checking_; }

      private:
	void OnAsked(int asked, const std::string &reply);

	CTitleBar *title_bar_;
	QToolButton *update_button_;
	QWidget *owner_;
	bool checking_ = false;
};

/* CMainTitleBar: the live main window's title strip ("Tavicast", settings and more buttons
 * with the more menu, the hidden head and nickname pair, the window buttons) that also
 * carries the main window's arrow popups along while the window is dragged by it.
 * Interface thread, except the head-image callback (see the .cpp). */
#pragma once

#include "title-bar.h"

#include <QList>

class Menu;
class QAction;
class QToolButton;
struct DownloadThreadTask;

class CMainTitleBar : public CTitleBar
{
	Q_OBJECT

      public:
	/* owner: the main window (made frameless and dragged by the bar).  When the session is
	 * signed in, the head image is queued on the owner's download thread (the owner is a
	 * MainWindowServices). */
	explicit CMainTitleBar(QWidget *owner);
	~CMainTitleBar() override;

	/* The bar moves popups but never owns, closes or deletes them: a popup must leave the
	 * list (or stop being the pinned one) before it is destroyed. */
	void AddPopup(QWidget *popup);
	/* Removes the first entry equal to popup; nothing when absent. */
	void RemovePopup(QWidget *popup);
	/* The main window's one pinned popup (null: none). */
	void SetPinnedPopup(QWidget *popup) { pinned_popup_ = popup; }

	/* The signed-out head and nickname, then the beauty configuration is saved, then the
	 * session's login flag is cleared. */
	void ResetToLoggedOut();

      signals:
	void OnMenuTriggered(QAction *action);

      public slots:
	/* Opens the more menu below and left of the more button; returns when it closes. */
	void on_more_clicked();
	/* Shows the image file (backslashes made forward slashes) on the widget. */
	void UpdateHeadImage(QString strImage, QWidget *pLabel);

      protected:
	void mouseMoveEvent(QMouseEvent *e) override;

      private:
	void QueueHeadImage();
	static void HeadImageDone(const DownloadThreadTask &task, bool success);

	QToolButton *setting_button_;
	Menu *more_menu_;
	QToolButton *more_button_;
	QWidget *main_window_;
	QToolButton *head_button_;
	QToolButton *nickname_button_;
	QWidget *pinned_popup_ = nullptr;
	QList<QWidget *> popups_;
};

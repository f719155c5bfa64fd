/* StarPKDlg: a frameless 220x140 window showing the service's star-battle activity page
 * ("星光PK") in a web view.  "PkActivity" messages drive it: "SHOW" loads the page (with
 * the login session as cookies and a "sessionid" parameter) and shows the window after
 * 1 s, "HIDE" hides it; a star match ("StarPkMatchSuccess") is announced by a toast.
 * Only https pages of the service's own web origin are loaded (a refused page shows no
 * window); the view keeps its
 * cookies in an off-the-record profile of its own.  The page lies on a clear background
 * under a compositing manager, else on the windows' dark face.  Created once by the main
 * window.  Interface thread. */
#pragma once

#include "base-wnd.h"
#include "pk-im-records.h"

#include <QNetworkCookie>
#include <QWebEngineView>

#include <string>

class QWebEngineProfile;

class CustomWebEngineView : public QWebEngineView
{
	Q_OBJECT

      public:
	explicit CustomWebEngineView(QWidget *parent) : QWebEngineView(parent) {}
	/* Hands every mouse press, release and move of the application to the view's own
	 * mouse handlers, then lets it go on: always false. */
	bool eventFilter(QObject *watched, QEvent *event) override;
};

class StarPKDlg : public BaseWnd
{
	Q_OBJECT

      public:
	explicit StarPKDlg(QWidget *parent);
	~StarPKDlg() override;

	/* Loads url (UTF-8), creating the view on first use; a URL outside the service's
	 * web origin is refused and logged (false). */
	bool LoadUrl(const std::string &url);
	/* The page view, null before the first page. */
	CustomWebEngineView *View() const { return view_; }

      public slots:
	void onPkActivity(PkActivityData pkActivityData);
	void onStarPkMatchSuccess(StarPkMatchSuccessData starPkMatchSuccessData);
	void onCookieAdded(const QNetworkCookie &cookie);

      private:
	void CreateView();
	void OnUrlChanged(const QUrl &url);

	QWebEngineProfile *profile_ = nullptr;
	CustomWebEngineView *view_ = nullptr;
};

/* The star battle window and its page view. */
#include "pk-star-dlg.h"

#include "chat-room-manager.h"
#include "compositor-watch.h"
#include "pk-api.h"
#include "pk-star-urls.h"
#include "service-web-url.h"
#include "toast.h"
#include "window-kit-hooks.h"

#include <util/base.h>
#include <util/bmem.h>
#include <util/redact.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace
{

/* A URL as a log line may carry it: its secrets masked. */
std::string Redacted(const std::string &url)
{
	char *masked = zub_redact_url(url.c_str());
	std::string text = masked ? masked : "";
	bfree(masked);
	return text;
}

/* Follows a navigation only inside the service's own web origin. */
class StarPkPage : public QWebEnginePage
{
      public:
	StarPkPage(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent) {}

      protected:
	bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
	{
		if (IsServiceWebUrl(url, LiveWebOrigin()))
			return true;
		blog(LOG_WARNING, "StarPKDlg: a navigation away from the service was not followed: %s",
		     Redacted(url.toString().toStdString()).c_str());
		return false;
	}
};

} // namespace

bool CustomWebEngineView::eventFilter(QObject *watched, QEvent *event)
{
	switch (event->type()) {
	case QEvent::MouseButtonPress:
		mousePressEvent(static_cast<QMouseEvent *>(event));
		break;
	case QEvent::MouseButtonRelease:
		mouseReleaseEvent(static_cast<QMouseEvent *>(event));
		break;
	case QEvent::MouseMove:
		mouseMoveEvent(static_cast<QMouseEvent *>(event));
		break;
	default:
		break;
	}
	return QWebEngineView::eventFilter(watched, event);
}

StarPKDlg::StarPKDlg(QWidget *parent) : BaseWnd(parent)
{
	PKApi *api = &PKApi::get_instance();
	connect(api, &PKApi::signal_im_PkActivity, this, &StarPKDlg::onPkActivity);
	connect(api, &PKApi::signal_im_StarPkMatchSuccess, this, &StarPKDlg::onStarPkMatchSuccess);
	BaseWnd::SetMoveArea(this, QRect(0, 0, 220, 140));
	setGeometry(0, 0, 220, 140);
}

StarPKDlg::~StarPKDlg()
{
	/* The page goes before its profile. */
	delete view_;
	view_ = nullptr;
}

void StarPKDlg::onPkActivity(PkActivityData data)
{
	if (data.url.find("live_pkgrade") != std::string::npos)
		return;
	if (data.action == "SHOW") {
		const bool loaded = LoadUrl(
		    StarActivityPageUrl(data.url, chatRoomManager::get_instance().GetSessionId()));
		if (loaded && isHidden())
			QTimer::singleShot(WindowKitInterval(1000), this, [this] {
				setModal(false);
				show();
			});
	} else if (data.action == "HIDE") {
		if (!isHidden())
			hide();
	}
}

bool StarPKDlg::LoadUrl(const std::string &url)
{
	blog(LOG_DEBUG, "星光PK, Load URL: %s", Redacted(url).c_str());
	const QUrl target(QString::fromStdString(url));
	if (!IsServiceWebUrl(target, LiveWebOrigin())) {
		blog(LOG_WARNING, "StarPKDlg: a page outside the service's web origin was refused");
		return false;
	}
	if (!view_)
		CreateView();
	view_->load(target);
	view_->setFixedSize(220, 140);
	view_->setZoomFactor(1.0);
	return true;
}

void StarPKDlg::CreateView()
{
	/* Off the record and of its own: the session cookies stay in memory and out of
	 * every other embedded page. */
	profile_ = new QWebEngineProfile(this);
	view_ = new CustomWebEngineView(this);
	view_->setPage(new StarPkPage(profile_, view_));
	qApp->installEventFilter(view_);
	view_->setMouseTracking(true);
	view_->setContextMenuPolicy(Qt::NoContextMenu);
	/* The page's clear parts blend with what is below only under a compositing manager;
	 * without one the X server would show them black, so the page lies on the windows'
	 * dark face instead. */
	WindowLook::Follow(view_, [](QWidget *w) {
		static_cast<QWebEngineView *>(w)->page()->setBackgroundColor(
		    CompositorWatch::Composited() ? QColor(Qt::transparent)
						  : QColor(0x34, 0x2d, 0x3d));
	});

	QWebEngineCookieStore *store = profile_->cookieStore();
	connect(store, &QWebEngineCookieStore::cookieAdded, this, &StarPKDlg::onCookieAdded);
	connect(view_, &QWebEngineView::urlChanged, this, &StarPKDlg::OnUrlChanged);

	chatRoomManager &session = chatRoomManager::get_instance();
	QNetworkCookie sessionCookie("tavi_session", QByteArray::fromStdString(session.GetSessionId()));
	QNetworkCookie tokenCookie("tavi_csrf_token", QByteArray::fromStdString(session.GetToken()));
	store->loadAllCookies();
	const QUrl origin(LiveWebOrigin());
	for (QNetworkCookie *cookie : {&sessionCookie, &tokenCookie}) {
		cookie->setSecure(true);
		cookie->setPath("/");
		store->setCookie(*cookie, origin);
	}
}

void StarPKDlg::OnUrlChanged(const QUrl &url)
{
	const std::string text = url.toString().toStdString();
	if (!StarUrlLacksSession(text))
		return;
	const std::string loaded =
	    text + StarSessionSuffix(chatRoomManager::get_instance().GetSessionId());
	LoadUrl(loaded);
	blog(LOG_DEBUG, "==========QWebEngineView::urlChanged, %s", Redacted(loaded).c_str());
}

void StarPKDlg::onCookieAdded(const QNetworkCookie &cookie)
{
	blog(LOG_DEBUG, "onCookieAdded: %s, %s", cookie.domain().toUtf8().constData(),
	     cookie.name().constData());
}

void StarPKDlg::onStarPkMatchSuccess(StarPkMatchSuccessData)
{
	Toast::get_instance().Show(QString::fromUtf8("星光PK匹配成功"));
}

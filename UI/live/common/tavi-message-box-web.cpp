/* TAVIMessageBox's web-page form: a web view in place of the text, for pages of the
 * service's own https origin only. */
#include "tavi-message-box.h"
#include "live-log.h"
#include "service-web-url.h"
#include "window-kit-hooks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>

int TAVIMessageBox::Exec(const QString &title, const QUrl &url, int width, int height, float zoom)
{
	QByteArray shown = RedactedUrlText(url).toUtf8();
	// The check comes before the view is built, so a refused address is never loaded and no window
	// opens. The answer -1 cannot be mistaken for a button index, which starts at 0.
	if (!IsServiceWebUrl(url, LiveWebOrigin())) {
		LiveLog(LIVE_LOG_WARNING, "TAVIMessageBox::Exec: refused page %s",
			shown.constData());
		return -1;
	}
	LiveLog(LIVE_LOG_NOTICE, "TAVIMessageBox::Exec:%s, ur:%s", title.toUtf8().constData(),
		shown.constData());
	title_ = title;
	QWebEngineView *view = new QWebEngineView(main_wgt_);
	view->setObjectName("web_view");
	view->load(url);
	view->setFixedSize(width, height);
	view->setZoomFactor(zoom);
	view->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, true);

	// With an empty title t stays 0, so the page and the button row move up by the title's height.
	int b = 0, title_width = 0, t = 0;
	if (!title_.isEmpty()) {
		title_lb_->setText(title_);
		title_width = title_lb_->sizeHint().width();
		b = ButtonRowWidth();
		content_width_ = std::max({content_width_, b, title_width, view->width()});
		title_lb_->setFixedWidth(content_width_);
		title_lb_->move(20, 20);
		t = title_lb_->height();
	}
	content_width_ = std::max({content_width_, b, title_width, view->width()});
	view->move(20, t + 30);
	if (!buttons_.isEmpty()) {
		button_row_->setFixedSize(content_width_, 36);
		button_row_->move(20, view->height() + t + 50);
		button_row_->show();
	} else {
		button_row_->hide();
	}
	// With a 20 px title, a 300 px page and a button, the page starts at 50, the row at 370 and
	// the box is 446 high. The 126 is 50 above the row, its 36, 20 below it and the outer layout's
	// two 10 px margins.
	setFixedSize(content_width_ + 60, t + view->height() + (buttons_.isEmpty() ? 70 : 126));
	SetMoveArea(this, QRect(0, 0, this->width(), this->height()));
	return Run();
}

/* CWndToolTips: the saved-file bubble. */
#include "wnd-tooltips.h"
#include "compositor-watch.h"
#include "window-kit-hooks.h"

#include <QDesktopServices>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QUrl>

// Shows a short-lived frameless window whose whole shape comes from one outline, computed from the
// widget's current size and the arrow fields. Painting fills that outline, and without a
// compositor the window mask is cut from the same one, so the two agree. The mask is therefore
// refreshed whenever the arrow, the size or the compositor state changes. The link and the timer
// both end in on_close(this), which only reports: the receiver decides what happens to the widget.
// SetArrow and SetFilePath supply the arrow and the target of the link before the bubble is used.
CWndToolTips::CWndToolTips(QWidget *parent) : QWidget(parent)
{
	setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
	setAttribute(Qt::WA_TranslucentBackground);
	// A call to close() also deletes the widget, so a pointer kept elsewhere must not be used
	// after it.
	setAttribute(Qt::WA_DeleteOnClose);

	layout_ = new QHBoxLayout(this);
	QLabel *text = new QLabel(QString::fromUtf8("文件已保存"), this);
	text->setStyleSheet(QString::fromUtf8("font-size:13px;font-family:微软雅黑;font-weight:"
					      "normal;color:rgba(235,234,235,0.9);background-color:"
					      "transparent;"));
	QToolButton *link = new QToolButton(this);
	link->setObjectName("tooltips_link");
	link->setText(QString::fromUtf8("点击查看"));
	link->setStyleSheet(QString::fromUtf8("font-size:13px;font-family:微软雅黑;font-weight:"
					      "normal;color:rgba(76,155,255,1);background-color:"
					      "transparent;border:none;"));
	// Equal stretches at both ends keep the text and the link together in the middle.
	layout_->addStretch();
	layout_->addWidget(text, 0, Qt::AlignVCenter);
	layout_->addWidget(link, 0, Qt::AlignVCenter);
	layout_->addStretch();
	connect(link, &QToolButton::clicked, this, &CWndToolTips::on_button_clicked);

	QGraphicsDropShadowEffect *shadow = new QGraphicsDropShadowEffect(this);
	shadow->setColor(Qt::gray);
	shadow->setOffset(0, 0);
	shadow->setBlurRadius(10);
	setGraphicsEffect(shadow);

	timer_ = new QTimer(this);
	// Single-shot, so the timer reports at most once. A click on the link does not stop it.
	timer_->setSingleShot(true);
	connect(timer_, &QTimer::timeout, this, &CWndToolTips::deleteSelf);
	timer_->start(WindowKitInterval(10000));
	WindowLook::Follow(this, &CWndToolTips::UpdatePlainForm);
}

void CWndToolTips::SetArrow(int side, int offset, int width, int height)
{
	arrow_side_ = side;
	arrow_offset_ = offset;
	arrow_width_ = width;
	arrow_height_ = height;
	layout_->setContentsMargins(2, 2, 2, 2);
	// A new arrow changes the outline without a resize event, so the mask has to be recomputed
	// here.
	UpdatePlainForm(this);
}

void CWndToolTips::SetFilePath(const QString &path)
{
	file_path_ = path;
}

QUrl CWndToolTips::FileUrl(const QString &path)
{
	QString slashed = path;
	slashed.replace('\\', '/');
	return QUrl::fromLocalFile(slashed);
}

void CWndToolTips::on_button_clicked()
{
	QDesktopServices::openUrl(FileUrl(file_path_));
	emit on_close(this);
}

void CWndToolTips::deleteSelf()
{
	emit on_close(this);
}

// The outline stays 2 px inside the widget, and the arrow's height is taken off the body on the
// arrow's side. For side 2 with W=200, H=60, h=10, w=10 and o=20 the triangle is (20,12), (30,12),
// (25,2), and the body starts at (2,12) and is 196 by 46, ending at 58 = H - 2.
QPainterPath CWndToolTips::BubblePath() const
{
	const int W = width(), H = height(), h = arrow_height_, w = arrow_width_, o = arrow_offset_;
	QPolygon triangle;
	QRect body;
	switch (arrow_side_) {
	case 0: /* left: the arrow's base on the body's left edge, o from the top */
		triangle << QPoint(h + 2, o) << QPoint(2, o + w / 2) << QPoint(h + 2, o + w);
		body = QRect(h + 2, 2, W - 4 - h, H - 4);
		break;
	case 1: /* right */
		triangle << QPoint(W - 2 - h, o) << QPoint(W - 2, o + w / 2)
			 << QPoint(W - 2 - h, o + w);
		body = QRect(2, 2, W - 4 - h, H - 4);
		break;
	case 2:
		triangle << QPoint(o, h + 2) << QPoint(o + w, h + 2) << QPoint(o + w / 2, 2);
		body = QRect(2, h + 2, W - 4, H - 4 - h);
		break;
	// Takes side 3, the bottom arrow, and also every value outside 0 to 2.
	default:
		triangle << QPoint(o, H - 2 - h) << QPoint(o + w / 2, H - 2)
			 << QPoint(o + w, H - 2 - h);
		body = QRect(2, 2, W - 4, H - 4 - h);
		break;
	}
	QPainterPath path;
	// The triangle meets the body at its edge and does not reach into it: the path's default
	// odd-even fill would leave an overlap unpainted.
	path.addPolygon(triangle);
	path.addRoundedRect(body, 6, 6, Qt::AbsoluteSize);
	return path;
}

void CWndToolTips::paintEvent(QPaintEvent *)
{
	QPainter painter(this);
	painter.setRenderHint(QPainter::Antialiasing);
	painter.setPen(Qt::NoPen);
	/* The studio's raised dark face: the bubble sits over the dark main window. */
	painter.setBrush(QColor(65, 58, 75, 255));
	painter.drawPath(BubblePath());
}

void CWndToolTips::UpdatePlainForm(QWidget *w)
{
	/* Nothing blends the shadow and the clear corners without a compositor: the window is
	 * cut to its bubble. */
	if (CompositorWatch::Composited()) {
		if (!w->mask().isEmpty())
			w->clearMask();
		return;
	}
	// The cast holds because this class only passes its own instances, directly or through Follow.
	const QPainterPath bubble = static_cast<CWndToolTips *>(w)->BubblePath();
	// toFillPolygon joins triangle and body into one polygon, and toPolygon rounds it to the whole
	// pixels a QRegion needs.
	w->setMask(QRegion(bubble.toFillPolygon().toPolygon()));
}

void CWndToolTips::resizeEvent(QResizeEvent *e)
{
	QWidget::resizeEvent(e);
	UpdatePlainForm(this);
}

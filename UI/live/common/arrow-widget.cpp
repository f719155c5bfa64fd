/* The arrow popup and its title bar. */
#include "arrow-widget.h"
#include "compositor-watch.h"

#include "window-kit-hooks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

// Builds a frameless popup whose outline comes from one function, ArrowWidgetPath, used for
// painting and, without a compositor, for the window mask as well. SetArrow stores the four
// numbers both uses read; it, a resize and a change of the compositor renew the mask. A click on
// the title bar's button travels as on_close, with the popup as its argument, to the owner's slot,
// and the popup stays open until the owner acts.
CArrowTitleBar::CArrowTitleBar(QWidget *owner) : QWidget(owner), owner_(owner)
{
	InitWindowKitResources();
	// Changing the flags hides a window that is already shown, so the title bar has to be made
	// before its popup is shown.
	owner_->setWindowFlags(owner_->windowFlags() | Qt::FramelessWindowHint);
	close_button_ = new QToolButton(this);
	close_button_->setIcon(QIcon(":/UI/images/UI/closebtn.png"));
	setStyleSheet("background-color:rgba(0, 0, 0, 0);");
	title_label_ = new QLabel(this);
	layout_ = new QHBoxLayout(this);
	layout_->setContentsMargins(0, 0, 0, 0);
	layout_->addWidget(title_label_);
	layout_->addStretch();
	layout_->addWidget(close_button_);
	setLayout(layout_);
	connect(close_button_, &QToolButton::clicked, this, &CArrowTitleBar::onButtonCliced);
}

void CArrowTitleBar::SetTitle(const QString &text, const QString &style)
{
	title_label_->setText(text);
	if (!style.isEmpty())
		title_label_->setStyleSheet(style);
}

void CArrowTitleBar::onButtonCliced()
{
	emit on_close(owner_);
}

QPainterPath ArrowWidgetPath(int kind, int offset, int a, int b, int w, int h)
{
	QPainterPath path;
	QPolygon pointer;
	QRect body;
	switch (kind) {
	case 0:
		pointer << QPoint(b + 3, 43) << QPoint(8, a / 2 + 48) << QPoint(b + 3, a + 39);
		body = QRect(b, 0, w, h);
		break;
	case 1:
		// Here a is the strip kept free on the right and b the length of the pointer's base; in
		// kinds 2 and 3 b is the depth and a the base. With offset 50, a 15, b 10 and w 200 the
		// base runs from (185, 45) to (185, 55) and the tip is (190, 50).
		pointer << QPoint(w - a, offset - b / 2) << QPoint(w - a, offset + b / 2)
			<< QPoint(w - a + b / 2, offset);
		body = QRect(0, 0, w - a, h);
		break;
	case 2:
		pointer << QPoint(offset, b) << QPoint(offset + a, b) << QPoint(offset + a / 2, 0);
		body = QRect(0, b, w, h);
		break;
	case 3:
		pointer << QPoint(offset, h - b) << QPoint(offset + a / 2, h)
			<< QPoint(offset + a, h - b);
		body = QRect(0, 0, w, h - b);
		break;
	default:
		return path;
	}
	path.addPolygon(pointer);
	path.addRoundedRect(body, 5, 5);
	return path;
}

ArrowWidget::ArrowWidget(QWidget *owner) : QWidget(owner)
{
	setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
	setAttribute(Qt::WA_TranslucentBackground);
	layout_ = new QVBoxLayout(this);
	layout_->setContentsMargins(0, 0, 0, 0);
	title_bar_ = new CArrowTitleBar(this);
	layout_->addWidget(title_bar_);
	setLayout(layout_);
	// The slot is looked up by name at run time, so the owner can be of any class that declares
	// it; for one without it the connect fails with a warning.
	if (owner)
		connect(title_bar_, SIGNAL(on_close(QWidget *)), owner,
			SLOT(on_arrwidget_close_cliked(QWidget *)));
	WindowLook::Follow(this, &ArrowWidget::UpdatePlainForm);
}

ArrowWidget::~ArrowWidget() = default;

void ArrowWidget::AddWidget(QWidget *widget)
{
	layout_->addWidget(widget);
}

void ArrowWidget::AddLayout(QLayout *layout)
{
	layout_->addLayout(layout, 0);
}

void ArrowWidget::SetTitle(const QString &text, const char *style)
{
	title_bar_->SetTitle(text, QString::fromUtf8(style ? style : ""));
}

void ArrowWidget::SetArrow(int kind, int offset, int a, int b)
{
	kind_ = kind;
	offset_ = offset;
	size_a_ = a;
	size_b_ = b;
	if (kind == 0)
		layout_->setContentsMargins(0, 0, 0, 0);
	else if (kind == 1)
		layout_->setContentsMargins(0, 0, a, 0);
	else if (kind == 2)
		layout_->setContentsMargins(0, a, 0, 0);
	// The mask is cut from these numbers, so it must follow them without waiting for a resize.
	UpdatePlainForm(this);
}

void ArrowWidget::paintEvent(QPaintEvent *event)
{
	QPainter painter(this);
	painter.setRenderHint(QPainter::Antialiasing);
	painter.setPen(Qt::NoPen);
	painter.setBrush(background_);
	painter.drawPath(ArrowWidgetPath(kind_, offset_, size_a_, size_b_, width(), height()));
	QWidget::paintEvent(event);
}

void ArrowWidget::resizeEvent(QResizeEvent *event)
{
	QWidget::resizeEvent(event);
	UpdatePlainForm(this);
}

void ArrowWidget::UpdatePlainForm(QWidget *w)
{
	/* Nothing blends the clear pixels around the pointer without a compositor. */
	if (CompositorWatch::Composited()) {
		if (!w->mask().isEmpty())
			w->clearMask();
		return;
	}
	// The parameter is a plain QWidget to fit Follow's callback type; w must be an ArrowWidget.
	auto *popup = static_cast<ArrowWidget *>(w);
	const QPainterPath path = ArrowWidgetPath(popup->kind_, popup->offset_, popup->size_a_,
						  popup->size_b_, w->width(), w->height());
	// An unknown kind gives an empty path, and the window then keeps the mask it had.
	if (!path.isEmpty())
		w->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

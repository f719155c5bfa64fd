/* CompositorWatch: the compositing manager's selection owner on X11, followed through
 * XFixes selection events read from a display connection of the watch's own. */
#include "compositor-watch.h"

#include <QBitmap>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainterPath>
#include <QEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QRegion>
#include <QSocketNotifier>
#include <QWidget>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>

struct CompositorWatch::X11State {
	Display *display = nullptr;
	Atom selection = None;
	int fixesEventBase = 0;
};

CompositorWatch *CompositorWatch::Instance()
{
	static QPointer<CompositorWatch> watch;
	if (!watch && QCoreApplication::instance()) {
		watch = new CompositorWatch();
		watch->setParent(QCoreApplication::instance());
	}
	return watch;
}

bool CompositorWatch::Composited()
{
	CompositorWatch *watch = Instance();
	return watch && watch->Present();
}

CompositorWatch::CompositorWatch()
{
	if (QGuiApplication::platformName() != QLatin1String("xcb"))
		return;
	/* The application's own connection is the platform's; a second one keeps the
	 * selection events away from Qt's event handling. */
	Display *display = XOpenDisplay(nullptr);
	if (!display)
		return;
	x11_ = new X11State;
	x11_->display = display;
	char name[32];
	snprintf(name, sizeof(name), "_NET_WM_CM_S%d", DefaultScreen(display));
	x11_->selection = XInternAtom(display, name, False);
	int errorBase = 0;
	if (!XFixesQueryExtension(display, &x11_->fixesEventBase, &errorBase)) {
		/* No way to follow changes: the owner at start is the best answer there is. */
		present_ = QueryOwner();
		XCloseDisplay(display);
		delete x11_;
		x11_ = nullptr;
		return;
	}
	XFixesSelectSelectionInput(display, DefaultRootWindow(display), x11_->selection,
				   XFixesSetSelectionOwnerNotifyMask |
				       XFixesSelectionWindowDestroyNotifyMask |
				       XFixesSelectionClientCloseNotifyMask);
	present_ = QueryOwner();
	notifier_ = new QSocketNotifier(ConnectionNumber(display), QSocketNotifier::Read, this);
	connect(notifier_, &QSocketNotifier::activated, this, &CompositorWatch::ReadEvents);
	/* Events that came with the owner's reply are already in Xlib's queue. */
	ReadEvents();
}

CompositorWatch::~CompositorWatch()
{
	if (!x11_)
		return;
	delete notifier_;
	XCloseDisplay(x11_->display);
	delete x11_;
}

bool CompositorWatch::QueryOwner() const
{
	return XGetSelectionOwner(x11_->display, x11_->selection) != None;
}

void CompositorWatch::ReadEvents()
{
	bool changed = false;
	while (XPending(x11_->display) > 0) {
		XEvent event;
		XNextEvent(x11_->display, &event);
		if (event.type == x11_->fixesEventBase + XFixesSelectionNotify)
			changed = true;
	}
	if (!changed)
		return;
	const bool present = QueryOwner();
	if (present == present_)
		return;
	present_ = present;
	emit PresenceChanged(present_);
}

namespace WindowLook
{

void Follow(QWidget *w, void (*update)(QWidget *w))
{
	update(w);
	if (CompositorWatch *watch = CompositorWatch::Instance())
		QObject::connect(watch, &CompositorWatch::PresenceChanged, w,
				 [w, update](bool) { update(w); });
}

QRegion RoundedRegion(const QRect &rect, int radius)
{
	if (radius <= 0)
		return QRegion(rect);
	QPainterPath path;
	path.addRoundedRect(QRectF(rect), radius, radius);
	return QRegion(path.toFillPolygon().toPolygon());
}

QRegion DrawnPixels(QWidget *w)
{
	QImage drawn(w->size(), QImage::Format_ARGB32_Premultiplied);
	drawn.fill(Qt::transparent);
	w->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
	return QRegion(QBitmap::fromImage(drawn.createAlphaMask(Qt::ThresholdAlphaDither)));
}

void ShapeWindow(QWidget *window, const QRegion &shape)
{
	if (CompositorWatch::Composited()) {
		if (!window->mask().isEmpty())
			window->clearMask();
		return;
	}
	/* An empty mask would mean no mask at all: a pixel outside the window shows none. */
	const QRegion mask = shape.isEmpty() ? QRegion(-1, -1, 1, 1) : shape;
	if (mask != window->mask())
		window->setMask(mask);
}

void ShapeToDrawnPixels(QWidget *window)
{
	if (CompositorWatch::Composited()) {
		ShapeWindow(window, QRegion());
		return;
	}
	/* Drawing the window whole would clip to its present mask, so a part shown after the
	 * window was cut would stay cut off: each shown child is drawn by itself. */
	QRegion drawn;
	for (QObject *child : window->children()) {
		auto *w = qobject_cast<QWidget *>(child);
		if (w && !w->isWindow() && w->isVisibleTo(window))
			drawn += DrawnPixels(w).translated(w->pos());
	}
	ShapeWindow(window, drawn);
}

namespace
{

/* Keeps a window cut to its card while the card moves or resizes. */
class CardCut : public QObject
{
      public:
	explicit CardCut(QWidget *card) : QObject(card), card_(card)
	{
		card->installEventFilter(this);
	}

	void Apply()
	{
		QWidget *window = card_->window();
		if (window == card_)
			return;
		if (CompositorWatch::Composited()) {
			ShapeWindow(window, QRegion());
			return;
		}
		/* A window that hides its card shows whatever else it draws. */
		if (!card_->isVisibleTo(window)) {
			if (!window->mask().isEmpty())
				window->clearMask();
			return;
		}
		static const QRegularExpression radius("border-radius\\s*:\\s*(\\d+)px");
		const QRegularExpressionMatch m = radius.match(card_->styleSheet());
		const QRect rect(card_->mapTo(window, QPoint(0, 0)), card_->size());
		ShapeWindow(window, RoundedRegion(rect, m.hasMatch() ? m.captured(1).toInt() : 0));
	}

      protected:
	bool eventFilter(QObject *, QEvent *event) override
	{
		switch (event->type()) {
		case QEvent::Move:
		case QEvent::Resize:
		case QEvent::Show:
		case QEvent::Hide:
		case QEvent::StyleChange:
		case QEvent::ParentChange:
			Apply();
			break;
		default:
			break;
		}
		return false;
	}

      private:
	QWidget *card_;
};

} // namespace

void CutToCard(QWidget *card)
{
	auto *cut = new CardCut(card);
	cut->Apply();
	if (CompositorWatch *watch = CompositorWatch::Instance())
		QObject::connect(watch, &CompositorWatch::PresenceChanged, cut,
				 [cut](bool) { cut->Apply(); });
}

} // namespace WindowLook

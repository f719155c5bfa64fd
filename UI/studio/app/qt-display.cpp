/* The native display widget: creation of the core display on the widget's X11 window,
 * sizing of its swap chain, the background colour property. */
#include "qt-display.h"

#include <zub.h>

#include <QEvent>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace
{

uint32_t PackColor(const QColor &color)
{
	return (uint32_t)color.red() | (uint32_t)color.green() << 8 | (uint32_t)color.blue() << 16 |
	       (uint32_t)color.alpha() << 24;
}

} // namespace

QSize ScaledPixelSize(QWidget *widget)
{
	const qreal ratio = widget->devicePixelRatioF();
	return QSize((int)std::lround(widget->width() * ratio),
		     (int)std::lround(widget->height() * ratio));
}

ZUBQTDisplay::ZUBQTDisplay(QWidget *parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
	setAttribute(Qt::WA_PaintOnScreen);
	setAttribute(Qt::WA_StaticContents);
	setAttribute(Qt::WA_NoSystemBackground);
	setAttribute(Qt::WA_OpaquePaintEvent);
	setAttribute(Qt::WA_DontCreateNativeAncestors);
	setAttribute(Qt::WA_NativeWindow);

	/* The native window exists once its id was asked for; its signals tell visibility
	 * and screen changes of the window itself, not only of the widget. */
	winId();
	QWindow *window = windowHandle();
	connect(window, &QWindow::visibleChanged, this, &ZUBQTDisplay::OnWindowVisibleChanged);
	connect(window, &QWindow::screenChanged, this, &ZUBQTDisplay::OnScreenChanged);
}

ZUBQTDisplay::~ZUBQTDisplay()
{
	/* The base class destroys the native window, which then reports itself hidden: no
	 * handler of this class may run once this part of the object is gone. */
	if (QWindow *window = windowHandle())
		window->disconnect(this);
	if (watchedWindow)
		watchedWindow->removeEventFilter(this);
	/* A core that has shut down destroyed the displays left to it, this one too. */
	if (zub_initialized())
		zub_display_destroy(display);
	display = nullptr;
}

void ZUBQTDisplay::EnsureDisplay(bool force)
{
	if (display)
		return;
	QWindow *window = windowHandle();
	if (!force && !(window && window->isExposed()))
		return;

	const QSize size = ScaledPixelSize(this);
	gs_init_data info = {};
	info.window = (void *)(uintptr_t)winId();
	info.cx = (uint32_t)size.width();
	info.cy = (uint32_t)size.height();
	info.num_backbuffers = 0;
	info.format = GS_BGRA;
	info.zsformat = GS_ZS_NONE;
	info.adapter = 0;

	zub_display_t *created = zub_display_create(&info, backgroundColor);
	if (created != display) {
		zub_display_destroy(display);
		display = created;
	}
	UpdateDrawing();
	emit DisplayCreated(this);
}

void ZUBQTDisplay::UpdateDisplayColorSpace()
{
	if (display)
		zub_display_update_color_space(display);
}

QColor ZUBQTDisplay::GetDisplayBackgroundColor() const
{
	return QColor(backgroundColor & 0xFF, backgroundColor >> 8 & 0xFF,
		      backgroundColor >> 16 & 0xFF, backgroundColor >> 24 & 0xFF);
}

void ZUBQTDisplay::SetDisplayBackgroundColor(const QColor &color)
{
	const uint32_t packed = PackColor(color);
	if (packed == backgroundColor)
		return;
	backgroundColor = packed;
	zub_display_set_background_color(display, backgroundColor);
}

void ZUBQTDisplay::paintEvent(QPaintEvent *event)
{
	EnsureDisplay();
	QWidget::paintEvent(event);
}

void ZUBQTDisplay::showEvent(QShowEvent *event)
{
	QWidget::showEvent(event);
	/* The top level is known now, and may differ from the last one after a reparent. */
	QWidget *top = window();
	if (top != watchedWindow.data()) {
		if (watchedWindow)
			watchedWindow->removeEventFilter(this);
		watchedWindow = top;
		if (top != this)
			top->installEventFilter(this);
	}
	UpdateDrawing();
}

void ZUBQTDisplay::hideEvent(QHideEvent *event)
{
	QWidget::hideEvent(event);
	UpdateDrawing();
}

bool ZUBQTDisplay::eventFilter(QObject *watched, QEvent *event)
{
	if (watched == watchedWindow.data() && event->type() == QEvent::WindowStateChange)
		UpdateDrawing();
	return QWidget::eventFilter(watched, event);
}

void ZUBQTDisplay::changeEvent(QEvent *event)
{
	QWidget::changeEvent(event);
	/* A display widget that is itself the top-level window. */
	if (event->type() == QEvent::WindowStateChange)
		UpdateDrawing();
}

void ZUBQTDisplay::UpdateDrawing()
{
	if (!display)
		return;
	zub_display_set_enabled(display, isVisible() && !window()->isMinimized());
}

void ZUBQTDisplay::moveEvent(QMoveEvent *event)
{
	QWidget::moveEvent(event);
	UpdateDisplayColorSpace();
}

void ZUBQTDisplay::resizeEvent(QResizeEvent *event)
{
	QWidget::resizeEvent(event);
	EnsureDisplay();
	if (isVisible() && display)
		ResizeDisplay();
	emit DisplayResized();
}

bool ZUBQTDisplay::nativeEvent(const QByteArray &, void *, long *)
{
	return false;
}

void ZUBQTDisplay::OnWindowVisibleChanged(bool visible)
{
	if (!visible)
		return;
	if (!display)
		EnsureDisplay();
	else
		ResizeDisplay();
}

void ZUBQTDisplay::OnScreenChanged()
{
	EnsureDisplay();
	ResizeDisplay();
	UpdateDisplayColorSpace();
}

void ZUBQTDisplay::ResizeDisplay()
{
	const QSize size = ScaledPixelSize(this);
	zub_display_resize(display, (uint32_t)size.width(), (uint32_t)size.height());
}

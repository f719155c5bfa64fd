/* ZUBQTDisplay: a widget with a native X11 window on which the core keeps one display (a
 * swap chain drawn by the graphics thread), sized to the widget in physical pixels.  The
 * preview canvas derives from it and the filters dialog embeds one.  Drawing is done by
 * the render callbacks that users add to display(); this widget only creates, sizes and
 * destroys the display, and keeps it disabled while nobody can see it (the widget or its
 * window hidden, or the window minimised), so that the core draws nothing for it then.
 * Interface thread only. */
#pragma once

#include <zub-display.h>

#include <QColor>
#include <QPointer>
#include <QSize>
#include <QWidget>

class ZUBQTDisplay : public QWidget
{
	Q_OBJECT
	Q_PROPERTY(QColor displayBackgroundColor READ GetDisplayBackgroundColor WRITE
		       SetDisplayBackgroundColor)

      public:
	ZUBQTDisplay(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
	~ZUBQTDisplay() override;

	/* The owned display, null until created (and after a failed creation). */
	zub_display_t *GetDisplay() const { return display; }

	/* Creates the display when there is none and the native window is exposed, or when
	 * force is set.  Emits DisplayCreated after every attempt, also a failed one. */
	void EnsureDisplay(bool force = false);
	/* Lets the core re-read the colour space of the window's monitor (when a display
	 * exists). */
	void UpdateDisplayColorSpace();

	/* The background as a colour (packed: red in bits 0-7, ..., alpha in 24-31). */
	QColor GetDisplayBackgroundColor() const;
	/* Stores and hands a changed colour to the display; the current colour changes
	 * nothing and does not reach the core. */
	void SetDisplayBackgroundColor(const QColor &color);

	QPaintEngine *paintEngine() const override { return nullptr; }

      signals:
	void DisplayCreated(ZUBQTDisplay *window);
	void DisplayResized();

      protected:
	void paintEvent(QPaintEvent *event) override;
	void showEvent(QShowEvent *event) override;
	void hideEvent(QHideEvent *event) override;
	void changeEvent(QEvent *event) override;
	/* Follows the minimised state of the top-level window. */
	bool eventFilter(QObject *watched, QEvent *event) override;
	void moveEvent(QMoveEvent *event) override;
	void resizeEvent(QResizeEvent *event) override;
	/* There is no display-settings message on X11: moves and screen changes re-read the
	 * colour space instead, so nothing is handled here. */
	bool nativeEvent(const QByteArray &eventType, void *message, long *result) override;

	zub_display_t *display = nullptr;
	uint32_t backgroundColor = 0xFF121212;

      private:
	void OnWindowVisibleChanged(bool visible);
	void OnScreenChanged();
	void ResizeDisplay();
	/* Enables the display exactly while the widget can be seen. */
	void UpdateDrawing();
	/* The top-level widget whose window state is followed (it may go before this
	 * widget once the widget was moved to another window). */
	QPointer<QWidget> watchedWindow;
};

/* The widget's size times its device pixel ratio, each side rounded to the nearest
 * pixel: the size of a swap chain covering it. */
QSize ScaledPixelSize(QWidget *widget);

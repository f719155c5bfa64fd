/* CompositorWatch: whether a compositing manager blends see-through windows with what lies
 * under them.  On X11 the manager owns the selection "_NET_WM_CM_S<screen>"; the watch asks
 * for its owner on a display connection of its own and follows the selection's changes
 * (XFixes selection events), so it sees a manager come and go at run time.  Without one an
 * X server shows a see-through window's clear pixels black: windows that paint shadows or
 * translucent parts ask the watch and draw plainly instead.  Other platforms (Wayland, the
 * offscreen platform of the tests) always blend, and count as composited.  Interface thread
 * only. */
#pragma once

#include <QObject>

class QRegion;
class QSocketNotifier;
class QWidget;

class CompositorWatch : public QObject
{
	Q_OBJECT

      public:
	/* The process's watch, made on first use as a child of the application object (so it
	 * goes with it); null without an application. */
	static CompositorWatch *Instance();
	/* True while see-through windows are blended: a manager holds the selection, or the
	 * platform is not X11.  False when there is no watch. */
	static bool Composited();

	~CompositorWatch() override;

	bool Present() const { return present_; }

      signals:
	/* The manager came (true) or went (false). */
	void PresenceChanged(bool present);

      private:
	CompositorWatch();
	void ReadEvents();
	bool QueryOwner() const;

	struct X11State;
	X11State *x11_ = nullptr;
	QSocketNotifier *notifier_ = nullptr;
	bool present_ = true;
};

namespace WindowLook
{
/* Keeps w's plain form in step with the compositor: calls update(w) now and on every change
 * of the watch's presence while w lives.  update typically sets or clears a mask and
 * repaints. */
void Follow(QWidget *w, void (*update)(QWidget *w));

/* The pixels of a rounded rectangle (radius in px) as a region, for a mask that cuts the
 * clear corners of a see-through window off when nothing blends them. */
QRegion RoundedRegion(const QRect &rect, int radius);

/* The pixels that w and its children draw at least half opaque, in w's coordinates, w
 * rendered alone (a child's graphics effect is drawn at a wrong offset when an ancestor is
 * rendered whole: render such a child by itself). */
QRegion DrawnPixels(QWidget *w);

/* Without a compositor: cuts the see-through window to shape, so that no clear pixel shows
 * black; an empty shape leaves no pixel shown.  With one: the whole window, blended. */
void ShapeWindow(QWidget *window, const QRegion &shape);

/* ShapeWindow with the pixels the window's shown children draw (the window's own
 * background is not counted); call again whenever they change. */
void ShapeToDrawnPixels(QWidget *window);

/* For a see-through window whose visible part is one card with a drop shadow around it:
 * without a compositor the window is cut to the card (its corners rounded by the
 * border-radius its style sheet gives), following the card's moves and resizes and the
 * compositor's comings and goings; with one the whole window blends.  The window is the
 * card's window at each change, so the card may be put into it later. */
void CutToCard(QWidget *card);
} // namespace WindowLook

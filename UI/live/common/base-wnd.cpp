/* BaseWnd: property-driven shadow, arrows, drag and stretch of the frameless dialog. */
#include "base-wnd.h"
#include "base-wnd-geometry.h"
#include "compositor-watch.h"
#include "window-kit-hooks.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

using namespace BaseWndGeometry;

// Runs a frameless dialog from dynamic properties: the static functions write the settings, and
// event() reads them back while handling mouse, paint, resize and show before passing the event to
// QDialog. A drag or stretch starts at a press, which records the global pointer position; each
// move applies the difference and records the new position, until the release clears the pressed
// flag. The stretch bands are stored when stretching is enabled and again on resize, and hit tests
// read the stored ones. The names below must stay in the order of StretchType, since the index is
// the band type.
static const char *const band_properties[kBandCount] = {
    "bw-stretch-left-top-rect",    "bw-stretch-top-rect",          "bw-stretch-right-top-rect",
    "bw-stretch-right-rect",       "bw-stretch-right-bottom-rect", "bw-stretch-bottom-rect",
    "bw-stretch-left-bottom-rect", "bw-stretch-left-rect"};

// A property that was not set reads as false, which is how the stretch's pressed flag starts out,
// as the constructor does not set it.
static bool flag(const QWidget *w, const char *name)
{
	return w->property(name).toBool();
}

static int number(const QWidget *w, const char *name)
{
	return w->property(name).toInt();
}

// Bands not stored yet come back as null rectangles, which contain no point.
static std::array<QRect, kBandCount> stored_bands(const QWidget *w)
{
	std::array<QRect, kBandCount> bands;
	for (int i = 0; i < kBandCount; i++)
		bands[i] = w->property(band_properties[i]).toRect();
	return bands;
}

BaseWnd::BaseWnd(QWidget *parent) : QDialog(parent)
{
	InitWindowKitResources();
	setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
	setAttribute(Qt::WA_TranslucentBackground);
	setProperty("bw_shadow_on", false);
	setProperty("bw_shadow_width", 10);
	setProperty("bw_shadow_radius", 10);
	setProperty("bw_stretch_on", false);
	setProperty("bw_stretch_w", 10);
	setProperty("bw_move_on", false);
	setProperty("bw-move-mouse-left-button-pressed", false);
	setProperty("bw-move-mouse-left-button-pressed-pos", QPoint(0, 0));
	setProperty("bw-move-event-recv-area", QRect(0, 0, width(), 50));
	setProperty("bw_top_arrow_show", false);
	setProperty("bw-top-arrow-layout-space", 10);
	setProperty("bw_bottom_arrow_show", false);
	setProperty("bw-bottom-arrow-layout-space", 10);
	setProperty("bw_arrow_x", 100);
	setProperty("bw_left_arrow_show", false);
	setProperty("bw-left-arrow-layout-space", 10);
	setProperty("bw_right_arrow_show", false);
	setProperty("bw-right-arrow-layout-space", 10);
	setProperty("bw_arrow_y", 100);
	setWindowModality(Qt::WindowModal);
	WindowLook::Follow(this, &BaseWnd::UpdatePlainForm);
}

BaseWnd::~BaseWnd() = default;

// Call this before EnableMove and EnableStretch: both read the shadow settings when they run, and
// nothing here recomputes the move area or the bands.
void BaseWnd::SetShadow(QWidget *w, int width, int radius)
{
	w->setProperty("bw_shadow_on", true);
	w->setProperty("bw_shadow_width", width < 1 ? 10 : width);
	w->setProperty("bw_shadow_radius", radius < 1 ? 10 : radius);
}

void BaseWnd::EnableShadow(QWidget *w)
{
	SetShadow(w, 10, 10);
}

void BaseWnd::EnableMove(QWidget *w)
{
	// The width is taken at this moment; a later resize does not change the move area.
	SetMoveArea(w, QRect(0, 0, w->width(), 50));
}

void BaseWnd::SetMoveArea(QWidget *w, const QRect &area)
{
	w->setProperty("bw_move_on", true);
	w->setProperty("bw-move-mouse-left-button-pressed", false);
	w->setProperty("bw-move-event-recv-area", area);
	UpdateMoveArea(w);
}

void BaseWnd::DisableMove(QWidget *w)
{
	w->setProperty("bw_move_on", false);
	w->setProperty("bw-move-mouse-left-button-pressed", false);
}

// With the shadow on and thickness 10, EnableMove on a window 400 wide stores (10, 10, 390, 50);
// EnableStretch(w, 10) after it shifts that to (20, 20, 380, 50).
void BaseWnd::UpdateMoveArea(QWidget *w)
{
	QRect area = w->property("bw-move-event-recv-area").toRect();
	w->setProperty("bw-move-event-recv-area",
		       ShiftMoveArea(area, flag(w, "bw_shadow_on"), number(w, "bw_stretch_w")));
}

void BaseWnd::EnableStretch(QWidget *w, int thickness)
{
	// Without tracking, move events arrive just while a button is held, and the cursor would not
	// change when the pointer hovers over a band.
	w->setAttribute(Qt::WA_MouseTracking);
	w->setProperty("bw_stretch_on", true);
	// Stored before the two calls below, which both read the thickness.
	w->setProperty("bw_stretch_w", thickness < 1 ? 10 : thickness);
	UpdateMoveArea(w);
	UpdateStretchRects(w);
}

void BaseWnd::UpdateStretchRects(QWidget *w)
{
	if (!flag(w, "bw_stretch_on"))
		return;
	// With the shadow on, the bands move inward by its width, to the edge the user sees rather
	// than the window's transparent rim.
	int s = flag(w, "bw_shadow_on") ? number(w, "bw_shadow_width") : 0;
	std::array<QRect, kBandCount> bands = StretchRects(w->size(), s, number(w, "bw_stretch_w"));
	for (int i = 0; i < kBandCount; i++)
		w->setProperty(band_properties[i], bands[i]);
}

int BaseWnd::HitTestStretch(QWidget *w, const QPoint &point)
{
	if (!flag(w, "bw_stretch_on"))
		return NoBand;
	return HitTest(stored_bands(w), point);
}

void BaseWnd::ShowBottomArrow(QWidget *w, int x)
{
	w->setProperty("bw_bottom_arrow_show", true);
	w->setProperty("bw_arrow_x", x);
	w->repaint();
}

void BaseWnd::ShowLeftArrow(QWidget *w, int y)
{
	w->setProperty("bw_left_arrow_show", true);
	w->setProperty("bw_arrow_y", y);
	w->repaint();
}

void BaseWnd::SetBottomArrowSpace(QWidget *w, int space)
{
	w->setProperty("bw-bottom-arrow-layout-space", space);
	w->repaint();
}

void BaseWnd::SetLeftArrowSpace(QWidget *w, int space)
{
	w->setProperty("bw-left-arrow-layout-space", space);
}

bool BaseWnd::event(QEvent *e)
{
	switch (e->type()) {
	case QEvent::MouseButtonPress:
		OnMousePress(static_cast<QMouseEvent *>(e));
		break;
	case QEvent::MouseButtonRelease:
		OnMouseRelease(static_cast<QMouseEvent *>(e));
		break;
	case QEvent::MouseMove:
		OnMouseMove(static_cast<QMouseEvent *>(e));
		break;
	case QEvent::KeyPress:
		// Stopping Escape here keeps QDialog from rejecting, and so closing, the dialog.
		if (static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape)
			return true;
		break;
	case QEvent::Paint:
		// Painted ahead of QDialog::event, so what a derived class draws in its paintEvent lies
		// over the shadow and arrows.
		if (flag(this, "bw_shadow_on")) {
			if (CompositorWatch::Composited())
				PaintShadow();
			else
				PaintPlainBorder();
		}
		if (flag(this, "bw_top_arrow_show") || flag(this, "bw_bottom_arrow_show") ||
		    flag(this, "bw_left_arrow_show") || flag(this, "bw_right_arrow_show"))
			PaintArrows();
		break;
	case QEvent::Resize:
		UpdateStretchRects(this);
		UpdatePlainForm(this);
		break;
	case QEvent::Show:
		UpdatePlainForm(this);
		break;
	default:
		break;
	}
	return QDialog::event(e);
}

void BaseWnd::OnMousePress(QMouseEvent *e)
{
	if (flag(this, "bw_move_on") && e->button() == Qt::LeftButton &&
	    property("bw-move-event-recv-area").toRect().contains(e->pos())) {
		setProperty("bw-move-mouse-left-button-pressed", true);
		setProperty("bw-move-mouse-left-button-pressed-pos", e->globalPos());
	}
	if (!flag(this, "bw_stretch_on"))
		return;
	int type = HitTestStretch(this, e->pos());
	// The type is stored for a press of any button, while the stretch itself starts with the left
	// one.
	setProperty("bw-stretch-type", type);
	if (e->button() == Qt::LeftButton && type != NoBand) {
		setProperty("bw-stretch-mouse-left-button-pressed", true);
		setProperty("bw-stretch-mouse-left-button-pressed-pos", e->globalPos());
		// From here the stretch works on its own copy of position and size, so steps add up from
		// what was last requested, even if the window itself has not caught up.
		setProperty("bw-stretch-pos", pos());
		setProperty("bw-stretch-size", size());
	}
}

void BaseWnd::OnMouseRelease(QMouseEvent *e)
{
	if (flag(this, "bw_move_on") && flag(this, "bw-move-mouse-left-button-pressed")) {
		setProperty("bw-move-mouse-left-button-pressed", false);
		// Moves have already been applied up to the last recorded position, so this adds just the
		// rest of the way.
		move(pos() + e->globalPos() -
		     property("bw-move-mouse-left-button-pressed-pos").toPoint());
	}
	if (flag(this, "bw_stretch_on") && flag(this, "bw-stretch-mouse-left-button-pressed"))
		setProperty("bw-stretch-mouse-left-button-pressed", false);
}

void BaseWnd::OnMouseMove(QMouseEvent *e)
{
	if (flag(this, "bw_move_on") && flag(this, "bw-move-mouse-left-button-pressed")) {
		QPoint last = property("bw-move-mouse-left-button-pressed-pos").toPoint();
		// Global positions are needed because widget coordinates shift along with the window. A
		// pointer going from 500 to 510 to 515 moves it by 10 and then by 5, since the recorded
		// position is renewed after each step.
		move(pos() + e->globalPos() - last);
		setProperty("bw-move-mouse-left-button-pressed-pos", e->globalPos());
	}
	if (!flag(this, "bw_stretch_on"))
		return;
	// During a stretch the pressed band decides the cursor, even when the pointer has left that
	// band; otherwise the band under the pointer does.
	if (flag(this, "bw-stretch-mouse-left-button-pressed"))
		StretchMouseMove(e);
	else
		setCursor(StretchCursor(HitTestStretch(this, e->pos())));
}

void BaseWnd::StretchMouseMove(QMouseEvent *e)
{
	QPoint last = property("bw-stretch-mouse-left-button-pressed-pos").toPoint();
	QPoint d = e->globalPos() - last;
	setProperty("bw-stretch-mouse-left-button-pressed-pos", e->globalPos());
	int type = number(this, "bw-stretch-type");
	setCursor(StretchCursor(type));
	// Another button pressed during the stretch stores a type of its own, which may be NoBand.
	if (type == NoBand)
		return;
	StretchResult r =
	    StretchStep(type, property("bw-stretch-pos").toPoint(),
			property("bw-stretch-size").toSize(), d.x(), d.y(), pos(), minimumSize());
	// The limited result is stored, not the raw sum, so the next step starts from a size that
	// respects the minimum.
	setProperty("bw-stretch-pos", r.pos);
	setProperty("bw-stretch-size", r.size);
	move(r.pos);
	resize(r.size);
}

void BaseWnd::PaintShadow()
{
	QPainter painter(this);
	painter.setRenderHint(QPainter::Antialiasing);
	int n = number(this, "bw_shadow_width");
	int r = number(this, "bw_shadow_radius");
	for (int i = 0; i < n; i++) {
		// Outlines run from the inside out. For width 10 and radius 10 the first has inset 10,
		// radius 10 and alpha 150, the last inset 1, radius 19 and alpha 0; the radius grows with
		// the distance so that the corners stay concentric.
		int inset = n - i;
		QPainterPath path;
		path.setFillRule(Qt::WindingFill);
		path.addRoundedRect(inset, inset, width() - 2 * inset, height() - 2 * inset, r + i,
				    r + i, Qt::AbsoluteSize);
		painter.setPen(QPen(QColor(0, 0, 0, ShadowAlpha(i)), 1, Qt::SolidLine));
		painter.setBrush(Qt::NoBrush);
		painter.drawPath(path);
	}
}

void BaseWnd::UpdatePlainForm(QWidget *w)
{
	/* Nothing blends the shadow's clear pixels, which an X server shows black: the
	 * window ends at its innermost outline instead. */
	if (flag(w, "bw_shadow_on") && !CompositorWatch::Composited()) {
		// One pixel less than the shadow width leaves room for the plain border around the
		// content. In a window 400 wide with shadow width 10 the mask keeps columns 9 to 390.
		const int n = number(w, "bw_shadow_width") - 1;
		w->setMask(WindowLook::RoundedRegion(w->rect().adjusted(n, n, -n, -n),
						     number(w, "bw_shadow_radius")));
	} else if (!w->mask().isEmpty()) {
		w->clearMask();
	}
	// Needed even when the mask stays the same, because the paint event chooses between shadow and
	// plain border by the compositor's presence.
	w->update();
}

void BaseWnd::PaintPlainBorder()
{
	QPainter painter(this);
	const int n = number(this, "bw_shadow_width") - 1;
	const int r = number(this, "bw_shadow_radius");
	painter.setPen(QPen(QColor(kPlainBorderColor), 1));
	painter.setBrush(Qt::NoBrush);
	// The extra pixel off the right and bottom keeps the line inside the mask: a 1-px outline is
	// drawn on its far coordinate, which is column 390 in the 400 px example and would otherwise
	// be 391.
	painter.drawRoundedRect(QRectF(rect().adjusted(n, n, -n - 1, -n - 1)), r, r);
}

void BaseWnd::PaintArrows()
{
	static const char *const dir = ":/common/images/common/base-wnd/";
	QPainter painter(this);
	painter.setRenderHint(QPainter::Antialiasing);
	// The top and bottom arrows share one x, and the left and right ones share one y, so setting
	// it for one side also moves the opposite arrow if that is shown.
	unsigned x = property("bw_arrow_x").toUInt(), y = property("bw_arrow_y").toUInt();
	if (flag(this, "bw_top_arrow_show"))
		painter.drawPixmap(TopArrowRect(x, property("bw-top-arrow-layout-space").toUInt()),
				   QPixmap(QString(dir) + "arrow-up-filling.png"));
	if (flag(this, "bw_bottom_arrow_show"))
		painter.drawPixmap(
		    BottomArrowRect(x, property("bw-bottom-arrow-layout-space").toUInt(), height()),
		    QPixmap(QString(dir) + "arrow-down-filling.png"));
	if (flag(this, "bw_left_arrow_show"))
		painter.drawPixmap(
		    LeftArrowRect(y, property("bw-left-arrow-layout-space").toUInt()),
		    QPixmap(QString(dir) + "arrow-left-filling.png"));
	if (flag(this, "bw_right_arrow_show"))
		painter.drawPixmap(
		    RightArrowRect(y, property("bw-right-arrow-layout-space").toUInt(), width()),
		    QPixmap(QString(dir) + "arrow-right-filling.png"));
}

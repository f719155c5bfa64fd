/* The selector's selection. */
#include "snap-screen.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QMouseEvent>
#include <QPainter>

// Shows one rectangle of the frozen picture and lets the mouse reshape it. While it is being
// drawn, the overlay feeds onMouseChange; afterwards the widget's own events take over: Hover
// picks the region and fixed corner, a press stores the grab offset, and Drag turns movement into
// a new rectangle. Geometry changes come back as resize and move events, which emit the signals
// the label follows. This flag, shared by all instances, follows show and hide.
static bool g_selectionShown = false;

SnapScreen::SnapScreen(std::shared_ptr<const QPixmap> frozen, const QPoint &origin, QWidget *parent)
    : QWidget(parent), m_origin(origin), m_frozen(std::move(frozen))
{
	setMouseTracking(true);
}

SnapScreen::~SnapScreen()
{
	// Qt no longer reaches hideEvent of this class once destruction is under way, so a visible
	// selection clears the flag here. A hidden one leaves it alone.
	if (isVisible())
		g_selectionShown = false;
}

bool SnapScreen::IsShown()
{
	return g_selectionShown;
}

void SnapScreen::SetRect(const QRect &rect)
{
	m_current = rect;
	setGeometry(rect);
	show();
	if (parentWidget())
		parentWidget()->update();
}

void SnapScreen::onMouseChange(int x, int y)
{
	show();
	if (x < 0 || y < 0)
		return;
	SetRect(SelectionFromOrigin(m_origin, x, y));
}

void SnapScreen::onSaveScreen()
{
	// QPixmap::copy takes the whole pixmap for an empty rectangle, so without this test the entire
	// desktop would land on the clipboard.
	if (m_current.width() <= 0 || m_current.height() <= 0)
		return;
	QApplication::clipboard()->setPixmap(m_frozen->copy(m_current));
	close();
	if (auto *overlay = qobject_cast<QDialog *>(parentWidget()))
		overlay->accept();
}

void SnapScreen::Hover(const QPoint &point)
{
	if (!g_selectionShown)
		return;
	m_region = HitTestSelection(size(), point);
	switch (m_region) {
	case kRegionTopLeft:
	case kRegionBottomRight:
		setCursor(Qt::SizeFDiagCursor);
		break;
	case kRegionBottomLeft:
	case kRegionTopRight:
		setCursor(Qt::SizeBDiagCursor);
		break;
	case kRegionLeft:
	case kRegionRight:
		setCursor(Qt::SizeHorCursor);
		break;
	case kRegionTop:
	case kRegionBottom:
		setCursor(Qt::SizeVerCursor);
		break;
	default:
		setCursor(Qt::SizeAllCursor);
		break;
	}
	// Set on each hover, because a press does no hit test of its own. A selection at (200, 150)
	// sized 300 x 100, hovered on its left band, gets the fixed corner (500, 150).
	m_origin = geometry().topLeft() + OriginForRegion(m_region, size());
}

void SnapScreen::Drag(QMouseEvent *e)
{
	const QPoint cursor = mapToParent(e->pos());
	const QRect at = geometry();
	switch (m_region) {
	case kRegionTop:
		onMouseChange(at.left(), cursor.y());
		break;
	case kRegionBottom:
		// QRect::right() is left + width - 1. From left 200 and width 300 it is 499; passing 500
		// keeps the width, while 499 would lose a pixel on every move.
		onMouseChange(at.right() + 1, cursor.y());
		break;
	case kRegionLeft:
	case kRegionRight:
		onMouseChange(cursor.x(), at.bottom() + 1);
		break;
	case kRegionInside:
		move(e->globalPos() - m_dragOffset);
		break;
	default:
		onMouseChange(cursor.x(), cursor.y());
		break;
	}
}

void SnapScreen::mouseMoveEvent(QMouseEvent *e)
{
	if (m_pressed)
		Drag(e);
	else
		Hover(e->pos());
	// An inside drag only moves the widget, so the rectangle is read back here; painting and the
	// clipboard copy both use it.
	m_current = geometry();
	if (parentWidget())
		parentWidget()->update();
}

void SnapScreen::mousePressEvent(QMouseEvent *e)
{
	if (e->button() != Qt::LeftButton) {
		// An ignored event goes on to the overlay, which is how a right click on the selection
		// gets to drop it.
		e->ignore();
		return;
	}
	m_pressed = true;
	m_dragOffset = e->globalPos() - pos();
}

void SnapScreen::mouseReleaseEvent(QMouseEvent *e)
{
	if (e->button() != Qt::LeftButton) {
		e->ignore();
		return;
	}
	m_pressed = false;
	if (m_region != kRegionInside)
		setCursor(Qt::SizeAllCursor);
}

void SnapScreen::mouseDoubleClickEvent(QMouseEvent *e)
{
	if (e->button() != Qt::LeftButton) {
		e->ignore();
		return;
	}
	emit doubleClick();
}

void SnapScreen::enterEvent(QEvent *)
{
	setCursor(Qt::SizeAllCursor);
}

void SnapScreen::leaveEvent(QEvent *)
{
	setCursor(Qt::ArrowCursor);
}

void SnapScreen::resizeEvent(QResizeEvent *)
{
	const int w = width(), h = height();
	m_handles = {{0, 0},     {w, 0},     {0, h},     {w, h},
		     {w / 2, 0}, {w / 2, h}, {0, h / 2}, {w, h / 2}};
	emit sizeChange(w, h);
}

void SnapScreen::moveEvent(QMoveEvent *)
{
	emit postionChange(x(), y());
}

void SnapScreen::paintEvent(QPaintEvent *)
{
	QPainter painter(this);
	painter.drawPixmap(0, 0, *m_frozen, m_current.x(), m_current.y(), m_current.width(),
			   m_current.height());
	painter.setPen(QPen(QColor(0, 174, 255), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
	painter.drawRect(rect());
	painter.setPen(QPen(Qt::red, 4));
	painter.drawPoints(m_handles.data(), (int)m_handles.size());
}

void SnapScreen::showEvent(QShowEvent *)
{
	g_selectionShown = true;
}

void SnapScreen::hideEvent(QHideEvent *)
{
	g_selectionShown = false;
	m_origin = QPoint();
	m_dragOffset = QPoint();
}

void SnapScreen::closeEvent(QCloseEvent *)
{
	g_selectionShown = false;
}

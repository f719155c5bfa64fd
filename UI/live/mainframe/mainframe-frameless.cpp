/* The frameless window's own edges: the region under the mouse with its cursor, the
 * resize drag from a region, the regions' recomputation, and Alt+F4.  X11 hands Alt+F4 to
 * the focused widget as a key event, so the window's key handling and its filter over
 * its children turn it into the close button.  The window filters the application's
 * events (installed by the widget builder) because the controls near its edges receive
 * the mouse first; they stay clickable, only a press inside a region is taken. */
#include "mainframe.h"

#include <util/base.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

void CMainFrame::RecomputeHitRects()
{
	m_hitRects = frameless::ComputeHitRects(width(), height());
}

bool CMainFrame::HandleRegionMove(const QPoint &globalPos)
{
	if (m_dragging && m_hitRegion != frameless::kNone) {
		m_currentGlobalPos = globalPos;
		setGeometry(frameless::DragGeometry(m_hitRegion, m_pressGeometry, m_pressGlobalPos,
						    m_currentGlobalPos, geometry(), m_minimumSize));
		return true;
	}
	const int region = frameless::HitRegion(m_hitRects, mapFromGlobal(globalPos));
	if (region != frameless::kNone && region != m_hitRegion)
		blog(LOG_DEBUG, "%s", frameless::RegionName(region));
	m_hitRegion = region;
	setCursor(frameless::RegionCursor(region));
	return false;
}

bool CMainFrame::HandleRegionPress(Qt::MouseButton button, const QPoint &globalPos)
{
	if (m_hitRegion == frameless::kNone || button != Qt::LeftButton)
		return false;
	m_dragging = true;
	m_pressGlobalPos = globalPos;
	m_currentGlobalPos = globalPos;
	m_pressGeometry = geometry();
	return true;
}

void CMainFrame::HandleRegionRelease()
{
	m_dragging = false;
	RecomputeHitRects();
	m_hitRegion = frameless::kNone;
	setCursor(Qt::ArrowCursor);
}

bool CMainFrame::HandleAltF4(QKeyEvent *event)
{
	if (event->key() != Qt::Key_F4 || !(event->modifiers() & Qt::AltModifier))
		return false;
	blog(LOG_DEBUG, "alt + f4");
	on_close_clicked();
	return true;
}

void CMainFrame::mousePressEvent(QMouseEvent *event)
{
	HandleRegionPress(event->button(), event->globalPos());
	QMainWindow::mousePressEvent(event);
}

void CMainFrame::mouseMoveEvent(QMouseEvent *event)
{
	HandleRegionMove(event->globalPos());
	QMainWindow::mouseMoveEvent(event);
}

void CMainFrame::mouseReleaseEvent(QMouseEvent *event)
{
	HandleRegionRelease();
	QMainWindow::mouseReleaseEvent(event);
}

void CMainFrame::keyPressEvent(QKeyEvent *event)
{
	if (!HandleAltF4(event))
		QMainWindow::keyPressEvent(event);
}

bool CMainFrame::eventFilter(QObject *watched, QEvent *event)
{
	if (watched == this || !watched->isWidgetType() ||
	    static_cast<QWidget *>(watched)->window() != this)
		return QMainWindow::eventFilter(watched, event);

	switch (event->type()) {
	case QEvent::MouseMove:
		return HandleRegionMove(static_cast<QMouseEvent *>(event)->globalPos());
	case QEvent::MouseButtonPress: {
		auto *mouse = static_cast<QMouseEvent *>(event);
		return HandleRegionPress(mouse->button(), mouse->globalPos());
	}
	case QEvent::MouseButtonRelease: {
		const bool dragged = m_dragging;
		HandleRegionRelease();
		return dragged;
	}
	case QEvent::KeyPress:
		return HandleAltF4(static_cast<QKeyEvent *>(event));
	default:
		return QMainWindow::eventFilter(watched, event);
	}
}

void CMainFrame::changeEvent(QEvent *) {}

void CMainFrame::showEvent(QShowEvent *event)
{
	RecomputeHitRects();
	if (!m_screenWatched && windowHandle()) {
		m_screenWatched = true;
		connect(windowHandle(), &QWindow::screenChanged, this,
			&CMainFrame::OnPreviewResized, Qt::DirectConnection);
	}
	QMainWindow::showEvent(event);
}

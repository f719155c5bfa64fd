/* SnapScreen: the region selector's selection, a child of the overlay that shows the frozen
 * desktop undimmed under its rectangle with a blue border and eight red handles.  It follows
 * the cursor from its fixed corner while drawn, and afterwards moves with its inside and
 * resizes by its 6-pixel edge and corner bands.  Interface thread. */
#pragma once

#include "snap-geometry.h"

#include <QPixmap>
#include <QWidget>

#include <memory>
#include <vector>

class SnapScreen : public QWidget
{
	Q_OBJECT

      public:
	/* A hidden selection whose fixed corner is origin (overlay coordinates). */
	SnapScreen(std::shared_ptr<const QPixmap> frozen, const QPoint &origin, QWidget *parent);
	~SnapScreen() override;

	/* The rectangle reported to callers, overlay coordinates. */
	QRect CurrentRect() const { return m_current; }
	/* Sets the rectangle and the widget's geometry and shows it. */
	void SetRect(const QRect &rect);
	/* Whether a selection is on screen now. */
	static bool IsShown();

      signals:
	void sizeChange(int w, int h);
	void postionChange(int x, int y);
	void doubleClick();

      public slots:
	void onMouseChange(int x, int y);
	/* Puts the frozen picture under the rectangle on the clipboard, closes the selection and
	 * accepts the overlay.  Nothing while the rectangle has no area. */
	void onSaveScreen();

      protected:
	void mouseMoveEvent(QMouseEvent *e) override;
	void mousePressEvent(QMouseEvent *e) override;
	void mouseReleaseEvent(QMouseEvent *e) override;
	void mouseDoubleClickEvent(QMouseEvent *e) override;
	void enterEvent(QEvent *e) override;
	void leaveEvent(QEvent *e) override;
	void resizeEvent(QResizeEvent *e) override;
	void moveEvent(QMoveEvent *e) override;
	void paintEvent(QPaintEvent *e) override;
	void showEvent(QShowEvent *e) override;
	void hideEvent(QHideEvent *e) override;
	void closeEvent(QCloseEvent *e) override;

      private:
	void Hover(const QPoint &point);
	void Drag(QMouseEvent *e);

	SelectionRegion m_region = kRegionInside;
	QPoint m_origin;
	bool m_pressed = false;
	QPoint m_dragOffset;
	std::vector<QPoint> m_handles;
	std::shared_ptr<const QPixmap> m_frozen;
	QRect m_current;
};

/* BaseWnd: the borderless, see-through dialog that every live-service window is built on.
 * It paints its own soft shadow (without a compositing manager, a plain border instead)
 * and pointer arrows, drags by a move area and resizes by edge bands.  All settings and
 * drag state are dynamic properties ("bw_..." and "bw-...") that the static functions
 * write; only a BaseWnd reads them.  Interface thread only. */
#pragma once

#include <QDialog>

class BaseWnd : public QDialog
{
	Q_OBJECT

      public:
	enum StretchType {
		NoBand = -1,
		LeftTop = 0,
		Top = 1,
		RightTop = 2,
		Right = 3,
		RightBottom = 4,
		Bottom = 5,
		LeftBottom = 6,
		Left = 7,
	};

	explicit BaseWnd(QWidget *parent);
	~BaseWnd() override;

	/* Shadow on with width and radius (each 10 when below 1); nothing is repainted. */
	static void SetShadow(QWidget *w, int width, int radius);
	/* Shadow on, width 10, radius 10. */
	static void EnableShadow(QWidget *w);
	/* Drag on by the top 50 px of the current width, then UpdateMoveArea. */
	static void EnableMove(QWidget *w);
	/* Drag on by the rectangle (widget coordinates), then UpdateMoveArea. */
	static void SetMoveArea(QWidget *w, const QRect &area);
	static void DisableMove(QWidget *w);
	/* Shifts the stored move area by the band thickness when the shadow is on; each call
	 * shifts it again. */
	static void UpdateMoveArea(QWidget *w);
	/* Edge bands of the thickness (10 when below 1) resize the window. */
	static void EnableStretch(QWidget *w, int thickness);
	/* Stores the eight band rectangles for the current size when stretching is on. */
	static void UpdateStretchRects(QWidget *w);
	/* The band type under a point in widget coordinates; NoBand when stretching is off. */
	static int HitTestStretch(QWidget *w, const QPoint &point);
	static void ShowBottomArrow(QWidget *w, int x);
	static void ShowLeftArrow(QWidget *w, int y);
	static void SetBottomArrowSpace(QWidget *w, int space);
	static void SetLeftArrowSpace(QWidget *w, int space);
	/* Without a compositor a window with the shadow on is cut to its innermost outline
	 * (a mask) and framed by a 1-px line of this colour instead of the shadow; with one the
	 * mask goes.  Runs on show, resize and each change of the compositor's presence. */
	static constexpr unsigned kPlainBorderColor = 0x494055;
	static void UpdatePlainForm(QWidget *w);

      protected:
	bool event(QEvent *e) override;

      private:
	void OnMousePress(QMouseEvent *e);
	void OnMouseRelease(QMouseEvent *e);
	void OnMouseMove(QMouseEvent *e);
	void StretchMouseMove(QMouseEvent *e);
	void PaintShadow();
	void PaintPlainBorder();
	void PaintArrows();
};

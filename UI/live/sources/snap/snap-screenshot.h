/* SnapScreenshot: the region selector of the free-capture source, a modal, topmost overlay
 * over the whole desktop showing it frozen and dimmed.  Before anything is drawn the window
 * under the cursor is outlined and a click takes its rectangle; a drag draws the selection
 * (SnapScreen) with its size label (SnapRect) beside the magnifier (SnapAmplifier).  A double
 * click or "确认" copies the selected part to the clipboard and accepts; "取消", Escape or a
 * right click with nothing drawn rejects.  One instance at a time.  Interface thread. */
#pragma once

#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QRect>

#include <memory>

class QToolButton;
class SnapAmplifier;
class SnapRect;
class SnapScreen;
typedef struct _XDisplay Display;

class SnapScreenshot : public QDialog
{
	Q_OBJECT

      public:
	/* The overlay, made and shown when there is none; one that was closed or hidden is
	 * deleted and a new one made. */
	static SnapScreenshot *Instance();
	/* Deletes the instance unless it is still being shown. */
	static void destroy();
	/* Desktop height / 1080, taken from the desktop at first use. */
	static double Scale();

	/* The selection's rectangle (overlay coordinates, which start at the desktop's
	 * top-left), empty when nothing was selected. */
	QRect GetSelectRect() const;
	/* The desktop's rectangle in screen coordinates. */
	QRect DesktopRect() const { return m_desktop; }

      signals:
	void cursorPosChange(int x, int y);
	void doubleClick();
	void findChildWind(QRect rect);

      public slots:
	void onCancel();

      protected:
	void paintEvent(QPaintEvent *e) override;
	void mouseMoveEvent(QMouseEvent *e) override;
	void mousePressEvent(QMouseEvent *e) override;
	void mouseReleaseEvent(QMouseEvent *e) override;
	void mouseDoubleClickEvent(QMouseEvent *e) override;
	void keyPressEvent(QKeyEvent *e) override;
	void hideEvent(QHideEvent *e) override;
	void closeEvent(QCloseEvent *e) override;

      private:
	SnapScreenshot();
	~SnapScreenshot() override;

	void GrabBackground();
	void CreateMagnifier();
	void CreateSelection(const QPoint &origin);
	void DropSelection();
	void HighlightWindowUnderCursor();
	void PlaceButtons();

	bool m_selecting = false;
	QPoint m_pressPoint;
	QRect m_desktop;
	std::shared_ptr<QPixmap> m_dimmed;
	std::shared_ptr<QPixmap> m_frozen;
	std::shared_ptr<QImage> m_frozenPixels;
	SnapScreen *m_selection = nullptr;
	SnapRect *m_sizeLabel = nullptr;
	SnapAmplifier *m_magnifier = nullptr;
	QRect m_highlight;
	QToolButton *m_cancel = nullptr;
	QToolButton *m_confirm = nullptr;
	Display *m_display = nullptr;
};

/* SnapAmplifier: the region selector's magnifier.  Beside the cursor it shows the frozen
 * desktop's 30 x 22 pixels around it enlarged, a cross, the selection's size and the colour
 * of the pixel under the cursor.  Child of the overlay; interface thread. */
#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <memory>

class SnapAmplifier : public QWidget
{
	Q_OBJECT

      public:
	/* Sized by the selector's scale; hidden until the overlay shows it. */
	SnapAmplifier(std::shared_ptr<const QPixmap> frozen, std::shared_ptr<const QImage> pixels,
		      QWidget *parent);

      public slots:
	void onSizeChange(int w, int h);
	void onPostionChange(int x, int y);

      protected:
	void paintEvent(QPaintEvent *e) override;

      private:
	QSize OverlaySize() const;

	int m_side;
	int m_pictureHeight;
	QPoint m_cursor;
	QSize m_selection;
	std::shared_ptr<const QPixmap> m_frozen;
	std::shared_ptr<const QImage> m_pixels;
};

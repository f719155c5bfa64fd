/* The selector's magnifier. */
#include "snap-amplifier.h"

#include "snap-geometry.h"
#include "snap-screenshot.h"

#include <QPainter>

// Paints a square beside the cursor: the enlarged pixels around it with a cross on top, and two
// text lines beneath. The overlay's cursor signal drives it through onPostionChange, which moves
// the widget and queues a repaint, while onSizeChange only stores a size for the next paint. Both
// shared pictures must already be filled, since painting reads them without a null check.
SnapAmplifier::SnapAmplifier(std::shared_ptr<const QPixmap> frozen,
			     std::shared_ptr<const QImage> pixels, QWidget *parent)
    : QWidget(parent), m_side(SnapAmplifierSide(SnapScreenshot::Scale())),
      m_pictureHeight(SnapAmplifierPictureHeight(SnapScreenshot::Scale())),
      m_frozen(std::move(frozen)), m_pixels(std::move(pixels))
{
	setWindowFlags(Qt::FramelessWindowHint);
	setMouseTracking(true);
	setFixedSize(m_side, m_side);
	hide();
}

QSize SnapAmplifier::OverlaySize() const
{
	return parentWidget() ? parentWidget()->size() : m_frozen->size();
}

void SnapAmplifier::onSizeChange(int w, int h)
{
	m_selection = QSize(w, h);
}

void SnapAmplifier::onPostionChange(int x, int y)
{
	m_cursor = QPoint(x, y);
	raise();
	// Painting is only queued here, so a size the selection reports during the same mouse move
	// still reaches the text.
	move(SnapAmplifierPosition(x, y, m_side, OverlaySize()));
	update();
}

void SnapAmplifier::paintEvent(QPaintEvent *)
{
	QPainter painter(this);
	painter.fillRect(rect(), QColor(0, 0, 0, 160));
	const int x = m_cursor.x(), y = m_cursor.y();
	if (SnapAmplifierShowsPicture(x, y, OverlaySize())) {
		// 30 x 22 pixels fill 122 x 90 at scale 1, about four times enlarged; fast transformation
		// keeps them as hard blocks.
		const QPixmap area = m_frozen->copy(x - 15, y - 11, 30, 22);
		painter.drawPixmap(0, 0,
				   area.scaled(m_side, m_pictureHeight, Qt::IgnoreAspectRatio,
					       Qt::FastTransformation));
	}

	painter.setPen(QPen(QColor(0, 180, 255, 180), 4));
	painter.drawLine(m_side / 2, 0, m_side / 2, m_pictureHeight - 4);
	painter.drawLine(0, m_pictureHeight / 2, m_side, m_pictureHeight / 2);
	painter.setPen(QPen(Qt::white, 2));
	painter.drawRect(2, 2, m_side - 4, m_pictureHeight - 4);
	painter.setPen(QPen(Qt::black, 1));
	painter.drawRect(0, 0, m_side - 1, m_side - 1);

	painter.setPen(Qt::white);
	painter.drawText(
	    6, m_pictureHeight + 14,
	    QString::fromUtf8("%1×%2").arg(m_selection.width()).arg(m_selection.height()));
	// The position can lie outside the image, where there is no pixel to read, so black stands in.
	const QColor pixel = m_pixels->valid(x, y) ? m_pixels->pixelColor(x, y) : QColor(Qt::black);
	painter.drawText(
	    6, m_pictureHeight + 27,
	    QString("RGB:(%1,%2,%3)").arg(pixel.red()).arg(pixel.green()).arg(pixel.blue()));
}

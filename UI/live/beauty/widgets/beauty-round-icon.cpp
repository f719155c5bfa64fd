/* The round picture of a beauty choice. */
#include "beauty-round-icon.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

// Builds the picture at full size first and shrinks it last. BeautyRoundIcon returns a null image
// before drawing when loading fails; otherwise the canvas it scales is already square, so ignoring
// the aspect ratio distorts nothing.
QImage BeautyRoundCanvas(const QImage &picture)
{
	const int side = std::max(picture.width(), picture.height());
	QImage canvas(side, side, QImage::Format_ARGB32_Premultiplied);
	canvas.fill(Qt::transparent);
	QPainter painter(&canvas);
	painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
	QPainterPath circle;
	circle.addEllipse(0, 0, side, side);
	painter.setClipPath(circle);
	painter.fillRect(0, 0, side, side, Qt::black);
	// A 100 x 60 picture gives side 100 and is drawn at (0, 20).
	painter.drawImage((side - picture.width()) / 2, (side - picture.height()) / 2, picture);
	return canvas;
}

QImage BeautyRoundIcon(const QString &path)
{
	QImage picture;
	if (!picture.load(path))
		return QImage();
	return BeautyRoundCanvas(picture).scaled(42, 42, Qt::IgnoreAspectRatio,
						 Qt::FastTransformation);
}

/* The selector's size label. */
#include "snap-rect.h"

#include "snap-geometry.h"
#include "snap-screenshot.h"

#include <QPainter>

// Keeps a text and a plate filled once at the widget's fixed size; a size change replaces the
// text, a position change places and shows the label.
SnapRect::SnapRect(QWidget *parent) : QWidget(parent)
{
	setFixedSize(SnapRectSize(SnapScreenshot::Scale()));
	m_plate = QPixmap(size());
	m_plate.fill(QColor(8, 8, 8, 160));
}

void SnapRect::onSizeChange(int w, int h)
{
	m_text = QString::fromUtf8("%1 × %2").arg(w).arg(h);
	update();
}

void SnapRect::onPostionChange(int x, int y)
{
	bool inside = false;
	move(SnapRectPosition(x, y, size(), &inside));
	// The selection is a sibling created later and would otherwise cover the label.
	if (inside)
		raise();
	show();
}

void SnapRect::paintEvent(QPaintEvent *)
{
	QPainter painter(this);
	painter.drawPixmap(0, 0, m_plate);
	painter.setPen(Qt::white);
	painter.drawText(rect(), Qt::AlignCenter, m_text);
}

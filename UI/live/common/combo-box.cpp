/* The live dialogs' combo box factory. */
#include "combo-box.h"

#include <QComboBox>

QComboBox *CreateComboBox(int width, int height, const QString &style)
{
	auto *box = new QComboBox;
	box->setEditable(false);
	box->setFixedSize(width, height);
	box->setStyleSheet(style);
	box->setCursor(Qt::PointingHandCursor);
	return box;
}

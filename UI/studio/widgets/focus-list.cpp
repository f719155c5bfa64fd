/* The list widget that announces its focus. */
#include "focus-list.h"

FocusList::FocusList(QWidget *parent) : QListWidget(parent) {}

void FocusList::focusInEvent(QFocusEvent *event)
{
	QListWidget::focusInEvent(event);
	emit GotFocus();
}

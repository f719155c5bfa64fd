/* FocusList: a list widget that says when it receives the keyboard focus, by mouse or
 * keyboard alike, so a dialog with two lists knows which one the user works in.
 * Interface thread. */
#pragma once

#include <QListWidget>

class FocusList : public QListWidget
{
	Q_OBJECT

      public:
	explicit FocusList(QWidget *parent = nullptr);

      signals:
	void GotFocus();

      protected:
	void focusInEvent(QFocusEvent *event) override;
};

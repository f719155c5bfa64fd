/* CWndRemind: the modal one-question box of the live client (a 30-px title bar, a text
 * and one confirm button in a dark frame with a soft shadow); CWndRemind::Ask runs one and
 * answers whether the confirm button was pressed.  Interface thread only. */
#pragma once

#include <QDialog>

class CTitleBar;
class QLabel;
class QToolButton;

class CWndRemind : public QDialog
{
	Q_OBJECT

      public:
	/* okText: UTF-8, null or empty for no button. */
	CWndRemind(QWidget *parent, const QString &title, const QString &text, const char *okText);

	/* false at once for an empty text; else true when the confirm button ended the run.
	 * The box is deleted after the run. */
	static bool Ask(const QString &title, const QString &text, QWidget *parent,
			const char *okText);

      public slots:
	void on_cancel_clicked();
	void on_ok_clicked();

      private:
	CTitleBar *title_bar_;
	QLabel *text_label_;
	QToolButton *ok_button_ = nullptr;
};

/* ChoseSourceDlg: the add-source chooser, nine tiles (ChoseSourceItemWgt) of the kinds of
 * material in a three-by-three grid; a double click on a tile accepts with its kind, the
 * close button rejects.  Interface thread only. */
#pragma once

#include "base-wnd.h"

#include <QWidget>

class QLabel;
class QToolButton;

/* Where a chooser of the given size opens over the main window (its frame, in screen
 * coordinates): centred over it, but never higher than the foot of the window's title bar
 * (titleBar pixels tall), and moved back inside the screen's available area where it
 * would stick out.  A screen smaller than the chooser keeps its top left corner. */
QPoint ChooserPosition(const QRect &window, const QSize &size, int titleBar,
		       const QRect &screen);

class ChoseSourceItemWgt : public QWidget
{
	Q_OBJECT

      public:
	explicit ChoseSourceItemWgt(QWidget *parent);

	/* Shows the text and the 48 x 48 icon when the kind is not negative and both are
	 * non-empty. */
	void SetData(const QString &text, const QString &icon, int type);

      signals:
	void signal_clicked(int type);

      protected:
	bool event(QEvent *e) override;

      private:
	/* The plain face (10 px margins, 48 x 48 icon, the text) or the hovered one (no
	 * margins, 68 x 68 icon, "双击添加" before the text, in white). */
	void ShowFace(bool hovered);

	QWidget *m_content = nullptr;
	QLabel *m_icon = nullptr;
	QLabel *m_name = nullptr;
	QString m_text;
	QString m_iconPath;
	int m_type = -1;
};

class ChoseSourceDlg : public BaseWnd
{
	Q_OBJECT

      public:
	explicit ChoseSourceDlg(QWidget *parent);

	/* The chosen kind when it is 0 to 11, otherwise 0. */
	int GetSourceType() const;

      public slots:
	void on_close_btn_clicked();
	void on_source_checked(int type);

      private:
	int m_type = -1;
};

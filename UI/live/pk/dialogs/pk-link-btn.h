/* PKOD_LinkDlg_Btn: the checkable mode button of the arena and link dialogs: a 60x60
 * picture, a title and a subtitle under it.  Interface thread. */
#pragma once

#include <QPushButton>

class QLabel;

class PKOD_LinkDlg_Btn : public QPushButton
{
	Q_OBJECT

      public:
	/* The labels take the button's width at construction. */
	explicit PKOD_LinkDlg_Btn(QWidget *parent);

	/* A non-empty picturePath loads the picture scaled to exactly 60x60 (an empty one
	 * keeps the picture shown); the title and subtitle are set as plain text. */
	void SetInfo(const QString &picturePath, const QString &title, const QString &subtitle);
	void SetSubText(const QString &text);

	QString Title() const;
	QString SubText() const;

      private:
	QLabel *picture_;
	QLabel *title_;
	QLabel *subtitle_;
};

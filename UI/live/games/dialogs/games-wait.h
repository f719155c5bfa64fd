/* CDlgGamesWait: the round 18 x 18 badge beside the games button with the number of
 * waiting players; hidden at 0.  Interface thread. */
#pragma once

#include <QDialog>

class QLabel;

class CDlgGamesWait : public QDialog
{
	Q_OBJECT

      public:
	explicit CDlgGamesWait(QWidget *parent = nullptr);
	/* 0 hides the badge and its label; any other count shows both with it. */
	void SetCount(unsigned count);

      private:
	QLabel *m_label;
};

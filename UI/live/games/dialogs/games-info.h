/* CWndGamesInfo: the summary of the host's own games settings that floats beside the
 * queue window ("我的设置"): nickname, game, region, price, multiple and introduction, all
 * plain text.  Each SetGamesInfo replaces the previous panel.  Interface thread. */
#pragma once

#include <zub-data.h>

#include <QDialog>

class QFrame;

class CWndGamesInfo : public QDialog
{
	Q_OBJECT

      public:
	explicit CWndGamesInfo(QWidget *parent = nullptr);
	/* Fills the window from the games settings object (missing texts empty, numbers 0). */
	void SetGamesInfo(zub_data_t *setting);

      public slots:
	void on_cancel_clicked();

      private:
	QFrame *m_panel = nullptr;
};

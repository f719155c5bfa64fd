/* CPersionItem: one player of the games queue as a row (275 x 38): head, nickname, age and
 * sex badge, badge icons, ticket texts and one action button whose look and click follow
 * btnEnable and teamStatus.  Texts are plain.  Interface thread. */
#pragma once

#include "games-types.h"

#include <zub-data.h>

#include <QWidget>

class CDlgGamesQueue;
class QLabel;
class QToolButton;

class CPersionItem : public QWidget
{
	Q_OBJECT

      public:
	/* Reads record into the card and builds the row; asks queue to load the head and
	 * the badge icons. */
	CPersionItem(zub_data_t *record, CDlgGamesQueue *queue);

	const games::zub_user_card_t &Card() const { return m_card; }
	QLabel *HeadLabel() const { return m_head; }
	QToolButton *ActionButton() const { return m_button; }

	/* The next badge icon's number ("icon%1"), counted across every row of the run. */
	static int NextIconNumber();

      signals:
	void throwUserCard(games::zub_user_card_t card);
	void throwFinish(games::zub_user_card_t card);
	void throwRefuse(games::zub_user_card_t card, QString reason);
	void throwHead(games::zub_image_info_t info);
	void throwIcon(games::zub_image_info_t info);

      public slots:
	void on_button_clicked();
	void on_head_update(games::zub_image_info_t info);
	void on_icon_update(games::zub_image_info_t info);

      private:
	games::zub_user_card_t m_card;
	QLabel *m_head = nullptr;
	QToolButton *m_button = nullptr;
	CDlgGamesQueue *m_queue;
};

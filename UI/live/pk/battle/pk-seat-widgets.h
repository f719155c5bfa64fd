/* The contributor seat of the score bar and the opponent's name tag.  A seat shows one of
 * a side's top three contributors: a ring in the rank's colour, the head picture, an MVP
 * frame and the score; clicking it asks for the contributor's user card.  The tag shows
 * the opponent's head and nickname; its click is the display's.  Interface thread. */
#pragma once

#include "pk-battle-rules.h"
#include "pk-im-records.h"

#include "common-tools-download.h"

#include <QPushButton>
#include <QVariant>
#include <QString>

class QLabel;

class PKGongXianUserHeadBtn : public QPushButton
{
	Q_OBJECT

      public:
	using RankItem = PK::IM_MSG::RoundPkInfo::RankItem;

	explicit PKGongXianUserHeadBtn(QWidget *parent = nullptr);

	/* Rank 0 (free seat, label hidden) to 3 (bronze), with its colours and sheet. */
	void SetRank(int rank);
	/* Shows entry: an empty id makes a free seat with the default head. */
	void SetUser(const RankItem &entry);

	int Rank() const { return rank_; }
	const RankItem &User() const { return user_; }
	const QString &HeadPath() const { return head_path_; }
	const PKBattle::SeatColours &Colours() const { return colours_; }

      public slots:
	void on_clicked();
	void OnDownloadResult(bool result, E_DownloadType kind, QString key, QString file);

      protected:
	void paintEvent(QPaintEvent *) override;

      private:
	RankItem user_;
	int rank_ = 0;
	PKBattle::SeatColours colours_;
	QString head_path_;
	QLabel *head_icon_lb_;
	QLabel *xing_guang_zhi_lb_;
};

class PKOpponentHeadToastWgt : public QPushButton
{
	Q_OBJECT

      public:
	explicit PKOpponentHeadToastWgt(QWidget *parent = nullptr);

	/* Shows the picture file as a round head; an empty path does nothing. */
	void SetAvatar(const QString &path);
	/* Shows nick elided to the label's 72 px with the full text as tool tip; an empty
	 * text does nothing. */
	void SetNick(const QString &nick);

	const QString &AvatarPath() const { return avatar_path_; }
	const QString &Nick() const { return nick_; }

      private:
	QString avatar_path_;
	QString nick_;
	QLabel *head_lb_;
	QLabel *nick_lb_;
};

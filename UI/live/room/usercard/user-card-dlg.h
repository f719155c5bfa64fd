/* The user card: one viewer's head, nickname, sex and age, membership badge, fans line and
 * up to three level badges, with the buttons "@TA", follow, mute, kick and close.  One
 * card window per process, held by UserCardDlgIns; showing another viewer refills it.
 * Pictures come through CommonTools::API's downloads, picked by type and key, so a
 * picture of a viewer shown before is ignored.  Interface thread. */
#pragma once

#include "base-wnd.h"
#include "pk-api-records.h"
#include "singleton.h"

#include <QLabel>
#include <QObject>
#include <QPointer>

class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QSpacerItem;

/* One level badge: the badge picture with its title and "<sub_title>级" over it. */
class UserCardDlgChildLevelWgt : public QLabel
{
	Q_OBJECT

      public:
	explicit UserCardDlgChildLevelWgt(QWidget *parent);
	/* Shows the record's texts and asks for its picture (type 2, key "title-sub_title"). */
	void SetLevel(const PK_CardLevel &level);

	QLabel *TitleLabel() const { return title_lb; }
	QLabel *LevelLabel() const { return level_lb; }

      private:
	QString Key() const;

	PK_CardLevel level;
	QLabel *title_lb;
	QLabel *level_lb;
};

class UserCardDlg : public BaseWnd
{
	Q_OBJECT

      public:
	explicit UserCardDlg(QWidget *parent);

	/* Shows the card (modal unless the floating chat is shown) and fills it from card. */
	void SetCard(const PK_CardV2 &card);
	/* The head button's icon: the file as a 72 px circle. */
	void SetHeadImage(const QString &file);

	const PK_CardV2 &Card() const { return card; }
	QList<UserCardDlgChildLevelWgt *> Levels() const { return levels; }

      signals:
	void signal_at_ta(QString nick);

      private slots:
	void on_btn_close_clicked();
	void on_btn_guan_zhu_clicked();
	void on_btn_muted_clicked();
	void on_btn_kickout_clicked();

      private:
	void BuildForm();
	void FillLevels();

	QWidget *widget_main;
	QPushButton *btn_close;
	QPushButton *btn_tou_xiang;
	QLabel *lb_nick_name;
	QWidget *label_1_wgt;
	QPushButton *sex_age_btn;
	QPushButton *vip_btn;
	QLabel *label_2_lb;
	QScrollArea *level_sa;
	QWidget *level_saw;
	QPushButton *btn_kickout;
	QPushButton *btn_at_ta;
	QPushButton *btn_muted;
	QPushButton *btn_guan_zhu;

	PK_CardV2 card;
	QHBoxLayout *level_layout;
	QSpacerItem *left_spacer;
	QSpacerItem *right_spacer;
	QList<UserCardDlgChildLevelWgt *> levels;
};

class UserCardDlgIns : public QObject, public Singleton<UserCardDlgIns>
{
	Q_OBJECT
	friend class Singleton<UserCardDlgIns>;

      public:
	/* The main window's start-up: the card re-parented to parent, or made under it
	 * modal and hidden. */
	void Init(QWidget *parent);
	/* Fills and shows the card, making it without a parent (not modal) on first use. */
	void ShowCard(const PK_CardV2 &card);
	/* The card window, null before Init or the first ShowCard. */
	UserCardDlg *Dialog() const { return dlg; }

      signals:
	void signal_at_ta(QString nick);

      private:
	UserCardDlgIns() = default;
	void Create(QWidget *parent, bool modal);

	QPointer<UserCardDlg> dlg;
};

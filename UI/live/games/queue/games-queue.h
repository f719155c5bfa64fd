/* CDlgGamesQueue: the play-together queue while live: open or paused sign-ups, the tickets
 * of the period, the VIP and normal zones with one CPersionItem per player, the rule page,
 * the host's settings summary (CWndGamesInfo) and the invite road through the reminders
 * (CDlgGamesRemind).  It sends nothing about state changes itself: its signals go to the
 * main window, which refills it with UpdateGamesGroups.  Every refill drops the rows and
 * the pictures still loading for them.  The player cards of the invite road are asked off
 * the interface thread.  Interface thread. */
#pragma once

#include "games-types.h"

#include <zub-data.h>

#include <QDialog>
#include <QPointer>
#include <QString>

#include <map>
#include <string>

class CDlgGamesRemind;
class CTitleBar;
class CWndGamesInfo;
class QLabel;
class QListWidget;
class QRadioButton;
class QToolButton;

/* The card of a player the host may invite, as the service gave it. */
struct PlayerCard {
	bool ok = false;
	std::string error;
	std::string avatar, nick, region, rank, single;
};

class CDlgGamesQueue : public QDialog
{
	Q_OBJECT

      public:
	explicit CDlgGamesQueue(QWidget *parent = nullptr);

	/* Rebuilds both zones from the games data object; the number of waiting rows, -1
	 * (logged) for a null object. */
	int UpdateGamesGroups(zub_data_t *data);
	/* Checks "可排队" when open, else "暂停排队". */
	void SetStarted(bool open);

	CWndGamesInfo *SettingsSummary() const { return m_info; }
	/* The refill count so far (pictures are tagged with it). */
	quint64 Refills() const { return m_refill; }
	/* True while an invitation waits for the player's card from the service. */
	bool IsInviting() const { return m_inviting; }

      signals:
	void onStart(bool open);
	void onFreshen();
	void onInvite(const char *taviid);
	void onRefuse(const char *taviid, const char *reason);
	void onFinish(const char *taviid);

      public slots:
	void on_game_start_clicked(bool checked);
	void on_game_pause_clicked(bool checked);
	void on_game_freshen_clicked();
	void on_invite_clicked(games::zub_user_card_t card);
	void on_refuse_clicked(games::zub_user_card_t card, QString reason);
	void on_finish_clicked(games::zub_user_card_t card);
	void on_head_clicked(games::zub_image_info_t info);
	void on_icon_clicked(games::zub_image_info_t info);
	void UpdateHeadImage(QString strImage, QWidget *pLabel);
	void UpdateIconImage(QString strImage, QWidget *pLabel);
	void on_rule_clicked();
	void on_setting_clicked();
	void on_close_clicked();

      protected:
	void moveEvent(QMoveEvent *event) override;

      private:
	/* Shows the invitation for card with the service's answer (nothing but a log line
	 * when it has none) and sends the host's choice. */
	void OfferInvite(const games::zub_user_card_t &card, const PlayerCard &answer);

	using ImageMap = std::map<QWidget *, games::zub_image_info_t>;

	void BuildWindow();
	void SetModeTitle(bool open);
	void ClearZone(QListWidget *list);
	int FillZone(zub_data_t *groups, const char *key, int vip, QListWidget *list,
		     const char *missing);
	void LoadImage(ImageMap &map, games::zub_image_info_t info, bool icon);
	/* True when info's label is still in map for the refill that asked for it. */
	bool StillWanted(const ImageMap &map, const games::zub_image_info_t &info) const;

	CTitleBar *m_titleBar = nullptr;
	QRadioButton *m_startRadio = nullptr;
	QRadioButton *m_pauseRadio = nullptr;
	QLabel *m_vipLabel = nullptr;
	QListWidget *m_vipList = nullptr;
	QLabel *m_normalLabel = nullptr;
	QListWidget *m_normalList = nullptr;
	QToolButton *m_settingButton = nullptr;
	CWndGamesInfo *m_info = nullptr;
	QString m_rule;
	ImageMap m_heads;
	ImageMap m_icons;
	QPointer<CDlgGamesRemind> m_invite;
	bool m_inviting = false;
	quint64 m_refill = 0;
};

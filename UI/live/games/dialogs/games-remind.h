/* CDlgGamesRemind: the play-together reminders, each run modally once: the invite form
 * with a player's game card, the refusal-reason choice, the team-up confirmation and the
 * notice that a player cancelled.  The refusal reason is one process-wide text.
 * Interface thread. */
#pragma once

#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QVBoxLayout;

class CDlgGamesRemind : public QDialog
{
	Q_OBJECT

      public:
	explicit CDlgGamesRemind(QWidget *parent = nullptr);

	/* Builds the invite form: avatar (loaded from avatar, an image-host https URL),
	 * name, "游戏昵称:%1" with "复制", region, rank and single pills (hidden when empty)
	 * and the buttons "下次再说" (reject) and "邀请一起玩" (accept).  All texts plain. */
	void SetupInvite(const char *taviid, const char *avatar, const char *name,
			 const char *gameNick, const char *region, const char *rank,
			 const char *single);
	/* Updates the card: the nickname when given, each pill whose text is given and not
	 * empty (an empty text leaves its pill as it is). */
	void SetPlayerInfo(const char *gameNick, const char *region, const char *rank,
			   const char *single);

	/* The cancel notice "玩家已取消开黑"; the title-bar flag into flag; the exec result. */
	static int ExecRefuse(bool &flag, QWidget *parent);
	/* The team-up confirmation with the player's nickname: "组队成功" accepts (1),
	 * "放弃和Ta一起玩" rejects (0). */
	static int ExecTeam(const char *nick, bool &flag, QWidget *parent);
	/* The refusal-reason choice; the first reason is checked and current at the start. */
	static int ExecRefuseReason(bool &flag, QWidget *parent);
	/* The current refusal reason (process-wide). */
	static const char *GetRefuseReason();

	/* The account id of the invite form's player. */
	QString PlayerId() const { return m_taviid; }

      public slots:
	void on_ok_clicked();
	void on_close_clicked();
	void on_exit_clicked();
	void on_copy_clicked();
	void UpdateHeadImage(QString strImage, QWidget *pLabel);
	void on_radio1_clicked();
	void on_radio2_clicked();
	void on_radio3_clicked();
	void on_radio4_clicked();

      private:
	/* The common frame: tool window, panel of size at (5, 40), transparent title bar
	 * (50 high with a title, else 30) whose close runs on_exit_clicked. */
	QVBoxLayout *BuildFrame(const QSize &panel, const QString &title);
	/* Ends the form with the centred "确定" (accept), then runs it. */
	int RunWithOk(QVBoxLayout *layout, bool &flag);
	/* Runs the dialog modally; the title-bar flag into flag; the exec result. */
	int Run(bool &flag);
	QLabel *Pill(const char *name);
	void SetPill(QLabel *pill, const char *text);

	QString m_gameNick;
	bool m_exitByTitle = false;
	QString m_taviid;
	QLabel *m_avatar = nullptr;
	QLabel *m_nickLabel = nullptr;
	QLabel *m_regionLabel = nullptr;
	QLabel *m_rankLabel = nullptr;
	QLabel *m_singleLabel = nullptr;
};

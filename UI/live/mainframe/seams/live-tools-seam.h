/* LiveToolsSeam: what the main window and the battle windows use of the live tools and
 * games: the live tool group, the co-host link panels and dialogs, the
 * interactive settings, the watch-together picker, the games windows and the games
 * requests.  The null implementation (the default bodies) creates no widget, shows no
 * dialog and sends no request.  Interface thread, except the requests (any thread). */
#pragma once

#include "seam-slot.h"

#include <zub-data.h>

#include <QString>

#include <string>

class QWidget;
struct VideoLink;

class LiveToolsSeam
{
      public:
	virtual ~LiveToolsSeam() = default;

	/* CWndLiveToolGroup and its operations. */
	virtual QWidget *CreateLiveToolGroup(QWidget *parent);
	virtual void ShowLinkItem(QWidget *group, const QString &text, const QString &icon);
	virtual void HideLinkItem(QWidget *group, const QString &text, const QString &icon,
				  bool flag);
	virtual void SetPkItemVisible(QWidget *group, bool visible);
	virtual void SetLinkItemText(QWidget *group, const QString &text);
	virtual void UpdateLinkState(QWidget *group, bool linking);
	virtual void SetItemSelected(QWidget *group, int kind);

	/* CWndLiveButtonItem (text over image) and CWndMeansManager.  The item signals
	 * clicked(); SetLiveButtonItem shows another text and image on it. */
	virtual QWidget *CreateLiveButtonItem(const QString &text, const QString &image);
	virtual void SetLiveButtonItem(QWidget *item, const QString &text, const QString &image);
	/* The item's active look (true) or idle look. */
	virtual void SetLiveButtonActive(QWidget *item, bool active);
	virtual QWidget *CreateMeansManager(QWidget *parent);

	/* CWndLink, CWndLinkUser and lianmai::CDlgLianmaiAudience. */
	virtual QWidget *CreateLink(QWidget *parent);
	virtual void LinkInitLayout(QWidget *link, int mode);
	/* The card's native video window id, 0 out of range. */
	virtual unsigned long long LinkGetCardWinId(QWidget *link, int index,
						    const std::string &userId);
	virtual void LinkUpdateCard(QWidget *link, const std::string &userId);
	virtual void LinkRequestWaitList(QWidget *link);
	virtual QWidget *CreateLinkUser(QWidget *parent);
	virtual void LinkUserUpdateTree(QWidget *popup);
	virtual QWidget *CreateLianmaiAudience(QWidget *parent);
	virtual void LianmaiUpdateLinkList(QWidget *dialog, const VideoLink &links);
	virtual void LianmaiClearList(QWidget *dialog);
	/* Sets the dialog's switch without it reporting the change. */
	virtual void LianmaiSetLinkSwitch(QWidget *dialog, bool on);

	/* CDlgInteractiveAdministrator: edits "audience", "gift", "guide" of settings in
	 * place; true when accepted. */
	virtual bool ExecInteractiveAdministrator(zub_data_t *settings, QWidget *parent);
	/* DlgInteractivePlugInSetting. */
	virtual QWidget *CreateInteractivePlugInSetting(QWidget *parent);
	/* CWndTaviMovie: true when confirmed, with the row, the playlist (one reference)
	 * and the selected video's id (empty when none). */
	virtual bool ExecTaviMovie(zub_data_array_t *movies, QWidget *parent, int &row,
				   zub_data_array_t *&playlist, std::string &selectedId);

	/* CDlgGamesQueue, CDlgGamesSetting, CDlgGamesWait, CDlgGamesRemind. */
	virtual QWidget *CreateGamesQueue(QWidget *parent);
	/* The player count, negative on failure. */
	virtual int GamesQueueUpdateGroups(QWidget *queue, zub_data_t *data);
	virtual void GamesQueueSetStarted(QWidget *queue, bool started);
	virtual bool ExecGamesSetting(zub_data_t *config, QWidget *parent);
	virtual QWidget *CreateGamesWait(QWidget *parent);
	virtual void GamesWaitSetCount(QWidget *badge, int count);
	virtual bool ExecGamesRefuse(std::string &reason, QWidget *parent);
	virtual bool ExecGamesTeam(const std::string &nick, int &choice, QWidget *parent);

	/* The games requests: 0 on success, non-zero with error otherwise. */
	virtual int RequestJudgePower(const std::string &sessionId, const std::string &roomId,
				      bool &offered, std::string &error);
	virtual int RequestGameConfig(const std::string &sessionId, const std::string &roomId,
				      zub_data_t *config, std::string &error);
	virtual int RequestUpdateGameConfig(const std::string &sessionId, const std::string &roomId,
					    zub_data_t *config, std::string &error);
	virtual int RequestUpdateCheckinStatus(const std::string &sessionId,
					       const std::string &roomId, bool open,
					       std::string &error);
	virtual int RequestPlayerList(const std::string &sessionId, const std::string &roomId,
				      zub_data_t *groups, std::string &error);
	/* The player requests by name ("games::RequestInviteUser", "RequestRefuseUser",
	 * "RequestFinishUser", "RequestTeamSuccess", "RequestTeamAbandon"); reason only
	 * for a refusal. */
	virtual int RequestPlayer(const char *request, const std::string &sessionId,
				  const std::string &roomId, const std::string &remoteId,
				  const std::string &reason, std::string &error);
};

using LiveToolsSeamSlot = SeamSlot<LiveToolsSeam>;

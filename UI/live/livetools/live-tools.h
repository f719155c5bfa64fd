/* The live tools' side of the main window's live-tools seam: LiveTools answers the
 * operations whose classes are built (the tool group and tool buttons, the audience
 * co-hosting dialog, the co-host link panel, the watch-together picker, the interaction
 * settings dialog, the interactive-play pop-up, the vote counter dialog, the games requests
 * and windows) and leaves every
 * other one to the null implementation, which logs that it waits.  InstallLiveTools puts
 * the one instance in place at start-up, before the main window is built. */
#pragma once

#include "seams/live-tools-seam.h"

class LiveTools : public LiveToolsSeam
{
      public:
	QWidget *CreateLiveToolGroup(QWidget *parent) override;
	void ShowLinkItem(QWidget *group, const QString &text, const QString &icon) override;
	void HideLinkItem(QWidget *group, const QString &text, const QString &icon,
			  bool flag) override;
	void SetPkItemVisible(QWidget *group, bool visible) override;
	void SetLinkItemText(QWidget *group, const QString &text) override;
	void UpdateLinkState(QWidget *group, bool linking) override;
	void SetItemSelected(QWidget *group, int kind) override;

	/* A CWndLiveButtonItem, which signals clicked(). */
	QWidget *CreateLiveButtonItem(const QString &text, const QString &image) override;
	void SetLiveButtonItem(QWidget *item, const QString &text, const QString &image) override;
	void SetLiveButtonActive(QWidget *item, bool active) override;

	QWidget *CreateLianmaiAudience(QWidget *parent) override;
	void LianmaiUpdateLinkList(QWidget *dialog, const VideoLink &links) override;
	void LianmaiClearList(QWidget *dialog) override;
	void LianmaiSetLinkSwitch(QWidget *dialog, bool on) override;

	/* CWndLink. */
	QWidget *CreateLink(QWidget *parent) override;
	void LinkInitLayout(QWidget *link, int mode) override;
	unsigned long long LinkGetCardWinId(QWidget *link, int index,
					    const std::string &userId) override;
	void LinkUpdateCard(QWidget *link, const std::string &userId) override;
	void LinkRequestWaitList(QWidget *link) override;
	/* CWndLinkUser. */
	QWidget *CreateLinkUser(QWidget *parent) override;
	void LinkUserUpdateTree(QWidget *popup) override;

	/* CDlgInteractiveAdministrator run modally over settings; true when accepted. */
	bool ExecInteractiveAdministrator(zub_data_t *settings, QWidget *parent) override;
	/* CWndMeansManager and DlgInteractivePlugInSetting, children of parent. */
	QWidget *CreateMeansManager(QWidget *parent) override;
	QWidget *CreateInteractivePlugInSetting(QWidget *parent) override;
	/* CWndTaviMovie run modally over movies; on acceptance the row, a new playlist
	 * (one reference) and the selected id. */
	bool ExecTaviMovie(zub_data_array_t *movies, QWidget *parent, int &row,
			   zub_data_array_t *&playlist, std::string &selectedId) override;

	QWidget *CreateGamesQueue(QWidget *parent) override;
	int GamesQueueUpdateGroups(QWidget *queue, zub_data_t *data) override;
	void GamesQueueSetStarted(QWidget *queue, bool started) override;
	bool ExecGamesSetting(zub_data_t *config, QWidget *parent) override;
	QWidget *CreateGamesWait(QWidget *parent) override;
	void GamesWaitSetCount(QWidget *badge, int count) override;
	/* The notice that the player cancelled (reason is not used). */
	bool ExecGamesRefuse(std::string &reason, QWidget *parent) override;
	/* The team-up confirmation: choice 1 for "组队成功", 0 otherwise. */
	bool ExecGamesTeam(const std::string &nick, int &choice, QWidget *parent) override;

	int RequestJudgePower(const std::string &sessionId, const std::string &taviid,
			      bool &offered, std::string &error) override;
	int RequestGameConfig(const std::string &sessionId, const std::string &roomId,
			      zub_data_t *config, std::string &error) override;
	int RequestUpdateGameConfig(const std::string &sessionId, const std::string &roomId,
				    zub_data_t *config, std::string &error) override;
	int RequestUpdateCheckinStatus(const std::string &sessionId, const std::string &roomId,
				       bool open, std::string &error) override;
	int RequestPlayerList(const std::string &sessionId, const std::string &roomId,
			      zub_data_t *groups, std::string &error) override;
	int RequestPlayer(const char *request, const std::string &sessionId,
			  const std::string &roomId, const std::string &remoteId,
			  const std::string &reason, std::string &error) override;
};

/* Installs the process's LiveTools in the seam slot and sends the games pictures and the
 * link applicants' head images to the main window's download thread.  Interface thread, at
 * start-up. */
void InstallLiveTools();

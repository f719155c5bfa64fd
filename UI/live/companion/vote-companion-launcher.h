/* VoteCompanionLauncher: the studio's side of the vote companion behind VoteCompanionSeam.
 * It starts the run tree's taviPlugIn (the program folder's, that folder as working
 * folder) with an argument vector, never through a shell; the run's token reaches the
 * child only in its environment (TAVI_PLUG_TOKEN).  The child's output goes to the null
 * device and its process object is deleted once it ends.  Commands go out through the IM
 * client's local server.  Interface thread. */
#pragma once

#include "vote-companion-seam.h"

#include <QString>
#include <QStringList>

class QProcess;

/* The notice when the companion cannot be started for want of the local server. */
constexpr const char *kCompanionUnavailable = "计数器暂不可用，请重新登录后再试";
/* The notice when another program holds the local server's port (%1); one line of the
 * toast. */
constexpr const char *kCompanionPortTaken = "计数器无法启动：本机端口%1已被其他程序占用";

class VoteCompanionLauncher : public VoteCompanionSeam
{
      public:
	/* folder: where taviPlugIn lives; empty for the program's own folder. */
	explicit VoteCompanionLauncher(QString folder = QString());

	/* Starts it with the five values in decimal; false when it did not start.  Whether
	 * one runs already is the caller's question. */
	bool StartCompanion(int voteType, int voteMode, int noteColor, int timesStart,
			    int times) override;
	/* Start(QStringList()): the banner's start. */
	bool StartCompanionWithoutSettings() override;
	/* CIMtavi::SendPlugCommand with command. */
	void SendCommand(const std::string &command) override;

	/* Starts taviPlugIn with these arguments: the running process (owned by the
	 * application, deleted after it ends), or null when it did not start (logged).  It
	 * is not started while the IM client's local server does not listen (no instance,
	 * or the port held by another program, which would receive the token): logged, and
	 * the host is told with the toast kCompanionPortTaken (naming the port) when another
	 * program holds it, else kCompanionUnavailable. */
	QProcess *Start(const QStringList &arguments);

      private:
	QString folder_;
};

/* Installs the process-wide launcher in the seam (start-up). */
void InstallVoteCompanion();

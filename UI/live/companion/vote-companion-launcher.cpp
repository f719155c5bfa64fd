/* The vote companion's launcher. */
#include "vote-companion-launcher.h"

#include "im-tavi.h"
#include "toast.h"

#include <util/base.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

// Launches a helper program and passes commands to it. Both start methods only prepare arguments
// and end in Start, which refuses to launch while the local server is not listening, hands the
// token over in the environment and waits for the process to come up. No process pointer is kept
// here, so each call starts another process. SendCommand goes through CIMtavi and does not depend
// on a process started by this object.
VoteCompanionLauncher::VoteCompanionLauncher(QString folder) : folder_(std::move(folder)) {}

bool VoteCompanionLauncher::StartCompanion(int voteType, int voteMode, int noteColor,
					   int timesStart, int times)
{
	QStringList arguments;
	// The child gets the values by position alone, so the order is part of the contract: 1, 0, 2,
	// 5, 10 arrive as five separate arguments.
	for (int value : {voteType, voteMode, noteColor, timesStart, times})
		arguments << QString::number(value);
	return Start(arguments) != nullptr;
}

bool VoteCompanionLauncher::StartCompanionWithoutSettings()
{
	return Start(QStringList()) != nullptr;
}

void VoteCompanionLauncher::SendCommand(const std::string &command)
{
	CIMtavi::SendPlugCommand(command.c_str());
}

QProcess *VoteCompanionLauncher::Start(const QStringList &arguments)
{
	if (!CIMtavi::PlugServerListening()) {
		blog(LOG_WARNING, "taviPlugIn not started: the local server does not listen");
		const quint16 taken = CIMtavi::PlugPortTaken();
		Toast::get_instance().Show(taken ? QString::fromUtf8(kCompanionPortTaken).arg(taken)
						 : QString::fromUtf8(kCompanionUnavailable));
		return nullptr;
	}
	const QString folder =
	    folder_.isEmpty() ? QCoreApplication::applicationDirPath() : folder_;
	// The application is the parent, so the process object does not depend on the launcher's
	// lifetime.
	QProcess *process = new QProcess(QCoreApplication::instance());
	process->setProgram(folder + "/taviPlugIn");
	process->setArguments(arguments);
	process->setWorkingDirectory(folder);
	// A process environment replaces the inherited one as a whole, so it starts from a copy of the
	// system's and adds the token.
	QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
	environment.insert("TAVI_PLUG_TOKEN", QString::fromStdString(CIMtavi::PlugToken()));
	process->setProcessEnvironment(environment);
	process->setStandardOutputFile(QProcess::nullDevice());
	process->setStandardErrorFile(QProcess::nullDevice());
	QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
			 process, &QObject::deleteLater);
	process->start();
	// Blocks the calling thread for up to 5 s.
	if (!process->waitForStarted(5000)) {
		blog(LOG_WARNING, "taviPlugIn did not start: %s",
		     process->errorString().toUtf8().constData());
		// finished is not emitted for a process that failed to start, so the deleteLater above
		// would not run and the object is deleted directly.
		delete process;
		return nullptr;
	}
	return process;
}

void InstallVoteCompanion()
{
	// A function static is built once and lasts until the program ends, so the pointer given to
	// the seam stays valid.
	static VoteCompanionLauncher launcher;
	VoteCompanionSeamSlot::Install(&launcher);
}

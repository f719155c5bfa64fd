/* The vote counter from CMainFrame signed in against the live-service stand-in, with the
 * live tools as the program installs them.  This program has a folder of its own with a
 * test companion built there as "taviPlugIn", so the window's running check sees only
 * this program's companions.
 *   - The interactive-play banner: one companion per click, without arguments, in its
 *     folder (one with spaces too), the run's token in its environment, one "add_scaler"
 *     media-log upload per started companion and none for a missing one.
 *   - The counter dialog pressed with QTest: a Python websockets client on the window's
 *     local server receives the commands in order, the pause holds back the room's texts
 *     and the resume lets them through, the start starts the test companion with the five
 *     values, and the stop ends it.
 *   - The run tree's real taviPlugIn, started by the dialog and by the banner: the local
 *     server accepts its "Sauth", and "plug_stop" from the stop button or from the
 *     window's end ends it normally. */
#include "mainframe-signed-in-test.h"

#include "battle-room-messages.h"
#include "room-panels-recorder.h"
#include "vote-colour-answer.h"

#include "dlg-interactive-plugin-setting.h"
#include "im-settings.h"
#include "im-tavi.h"
#include "live-tools.h"
#include "media-log.h"
#include "peer-process.h"
#include "ssl-echo-server.h"
#include "vote-companion-launcher.h"
#include "toast.h"
#include "wnd-means-manager.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>

using namespace mainframetest;

namespace
{

const char *const kRoom = "R-1";

std::vector<std::string> ReadLines(const std::string &path)
{
	std::vector<std::string> lines;
	std::ifstream in(path);
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	return lines;
}

std::vector<std::string> WithPrefix(const std::vector<std::string> &lines, const std::string &prefix)
{
	std::vector<std::string> found;
	for (const std::string &line : lines)
		if (line.rfind(prefix, 0) == 0)
			found.push_back(line);
	return found;
}

std::string Command(const char *type, const std::string &data = "")
{
	return "{\"Message.Control.data\":{" + data + "},\"type\":\"" + type + "\"}";
}

std::string ChatUnit(const std::string &text)
{
	return "{\"type\":\"Message\",\"Msg.Message.data\":{\"text\":\"" + text +
	       "\",\"style\":\"NORMAL_MSG\"}}";
}

/* The companion's end of the local link in Python websockets (vote-client.py). */
struct PythonCompanion {
	QProcess process;
	std::vector<std::string> lines;

	bool Start(quint16 port)
	{
		QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
		environment.insert("TAVI_PLUG_TOKEN", QString::fromStdString(CIMtavi::PlugToken()));
		process.setProcessEnvironment(environment);
		process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
		QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
			while (process.canReadLine())
				lines.push_back(process.readLine().trimmed().toStdString());
		});
		process.start("/usr/bin/python3", {TAVI_VOTE_CLIENT, QString::number(port)});
		return WaitFor([this] { return !lines.empty(); }, 20000) && lines[0] == "ready";
	}
	std::vector<std::string> Commands() const
	{
		std::vector<std::string> found;
		for (const std::string &line : lines)
			if (line.find("Message.Control.data") != std::string::npos)
				found.push_back(line);
		return found;
	}
	bool Received(const std::string &part) const
	{
		return std::any_of(lines.begin(), lines.end(), [&](const std::string &l) {
			return l.find(part) != std::string::npos;
		});
	}
	~PythonCompanion()
	{
		if (process.state() != QProcess::NotRunning) {
			process.kill();
			process.waitForFinished(10000);
		}
	}
};

/* How a started companion ended; the connection ends with this. */
struct Ending {
	bool ended = false;
	int code = -1;
	QProcess::ExitStatus status = QProcess::CrashExit;
	QObject guard;
};

/* The companion processes the launcher made (children of the application). */
QList<QProcess *> Companions()
{
	return qApp->findChildren<QProcess *>();
}

void Watch(QProcess *process, Ending &ending)
{
	QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
			 &ending.guard, [&ending](int code, QProcess::ExitStatus status) {
				 ending.code = code;
				 ending.status = status;
				 ending.ended = true;
			 });
}

class MainFrameVote : public SignedInTest
{
      protected:
	void SetUp() override
	{
		SignedInTest::SetUp();
		InstallLiveTools();
		RoomPanelsSeamSlot::Install(&panels);
		VoteCompanionSeamSlot::Install(&launcher);
		record = (ConfigRoot() / (profileDir + "-companion.txt")).string();
		setenv("TAVI_TEST_COMPANION_RECORD", record.c_str(), 1);
		unsetenv("TAVI_TEST_PLUG_PORT");
	}
	void TearDown() override
	{
		SignedInTest::TearDown();
		for (QProcess *process : Companions()) {
			process->terminate();
			if (!process->waitForFinished(10000))
				process->kill();
			process->waitForFinished(5000);
		}
		VoteCompanionSeamSlot::Install(nullptr);
		LiveToolsSeamSlot::Install(nullptr);
		RoomPanelsSeamSlot::Install(nullptr);
		SetImSettings(ImSettings());
	}

	/* Signed in with the IM token, the window built with its IM client in the room and
	 * its local server on plugPort (0: any). */
	void BuildSignedIn(int plugPort = 0, bool listening = true)
	{
		ASSERT_TRUE(SignIn(service, [](LiveServiceRunner &s) {
			StandInAccount account;
			account.taviid = "123456";
			account.access_token = "AT-1";
			account.session_id = "S-1";
			account.room_id = kRoom;
			account.token = "TK-1";
			/* The real companion asks for the room's gift list once accepted. */
			StandInScript list;
			list.path = "/zub/pay/lists";
			list.body = R"({"ec":0,"em":"","data":{"products":[]}})";
			return s.add_account(account) && s.script(list);
		}));
		chatRoomManager &session = chatRoomManager::get_instance();
		session.SetLoginStatus(true);
		session.SetTaviid("123456");
		session.SetRoomId(kRoom);
		session.SetToken("TK-1");
		PointImClientAt(service.port(), service.ca_path(), plugPort);
		ASSERT_TRUE(StartCore());
		Build();
		ASSERT_EQ(Init(), "");
		ASSERT_NE(CIMtavi::Instance(), nullptr);
		server = CIMtavi::Instance()->LocalServer();
		ASSERT_NE(server, nullptr);
		ASSERT_EQ(server->IsListening(), listening);
		ASSERT_TRUE(room.Attach(service, kRoom));
	}

	DlgInteractivePlugInSetting *OpenDialog()
	{
		window->on_interactive_scalar_clicked();
		return window->findChild<DlgInteractivePlugInSetting *>();
	}

	CWndMeansManager *Banner() { return qobject_cast<CWndMeansManager *>(window->m_meansManager); }

	/* Media-log events whose record holds part; a record that folded repeats of its
	 * event counts them too. */
	int Uploads(const std::string &part)
	{
		static const std::regex repeated(" \\(repeated (\\d+) times\\)\\]\\}$");
		int n = 0;
		for (const StandInMediaLog &entry : service.media_log())
			for (const std::string &record : entry.records()) {
				if (record.find(part) == std::string::npos)
					continue;
				std::smatch m;
				n += 1 + (std::regex_search(record, m, repeated) ? std::stoi(m[1]) : 0);
			}
		return n;
	}

	LiveServiceRunner service{ConfigRoot().parent_path().string()};
	RoomPanelsRecorder panels;
	battletest::RoomMessages room;
	VoteCompanionLauncher launcher;
	SslEchoServer *server = nullptr;
	std::string record;
};

} // namespace

TEST_F(MainFrameVote, TheBannerStartsOneCompanionPerClickAndCountsOnlyStartedOnes)
{
	BuildSignedIn();
	CWndMeansManager *means = Banner();
	ASSERT_NE(means, nullptr);
	EXPECT_TRUE(means->isHidden());

	/* A program folder with spaces, the test companion copied in. */
	const fs::path folder = ConfigRoot().parent_path() / "a run tree" / "bin" / "64bit";
	fs::create_directories(folder);
	fs::copy_file(QCoreApplication::applicationDirPath().toStdString() + "/taviPlugIn",
		      folder / "taviPlugIn", fs::copy_options::overwrite_existing);
	VoteCompanionLauncher spaced(QString::fromStdString(folder.string()));
	VoteCompanionSeamSlot::Install(&spaced);

	means->Banner()->click();
	means->Banner()->click();
	ASSERT_TRUE(WaitFor([&] { return WithPrefix(ReadLines(record), "started").size() == 2; },
			    20000));
	const std::vector<std::string> lines = ReadLines(record);
	EXPECT_TRUE(WithPrefix(lines, "arg:").empty()) << "the banner passes no arguments";
	EXPECT_EQ(WithPrefix(lines, "cwd:"), std::vector<std::string>(2, "cwd:" + folder.string()));
	EXPECT_EQ(WithPrefix(lines, "token:"),
		  std::vector<std::string>(2, "token:" + CIMtavi::PlugToken()));
	EXPECT_EQ(Companions().size(), 2);
	ASSERT_TRUE(WaitFor([&] { return Uploads("add_scaler") == 2; }, 30000));
	EXPECT_EQ(Uploads(",add_scaler,[scaler"), 2);

	/* No companion in the folder: logged, nothing posted (the later event arrives
	 * alone). */
	const fs::path empty = ConfigRoot().parent_path() / "empty run" / "bin" / "64bit";
	fs::create_directories(empty);
	VoteCompanionLauncher missing(QString::fromStdString(empty.string()));
	VoteCompanionSeamSlot::Install(&missing);
	means->Banner()->click();
	EXPECT_TRUE(log.has_prefix(LOG_WARNING, "taviPlugIn did not start:")) << log.dump();
	Singleton<zub_media_log>::get_instance().PushEvent("vote_barrier", "after");
	ASSERT_TRUE(WaitFor([&] { return Uploads("vote_barrier") == 1; }, 30000));
	EXPECT_EQ(Uploads("add_scaler"), 2);
	EXPECT_EQ(WithPrefix(ReadLines(record), "started").size(), 2u);
}

TEST_F(MainFrameVote, ATakenPortKeepsTheCompanionAndItsTokenAway)
{
	/* Another program holds the port the local server should listen on. */
	const int squatter = socket(AF_INET, SOCK_STREAM, 0);
	ASSERT_GE(squatter, 0);
	const int port = peer::listen_loopback(squatter);
	ASSERT_GT(port, 0);
	BuildSignedIn(port, false);

	Banner()->Banner()->click();
	window->on_signal_start_clicked(1, 4, 16777215, 0, 0);
	EXPECT_EQ(log.count(LOG_WARNING, "taviPlugIn not started: the local server does not listen"),
		  2)
	    << log.dump();
	ToastDlg *toast = Toast::get_instance().Dialog();
	ASSERT_NE(toast, nullptr);
	auto *label = toast->findChild<MessageBoxModule::ContentLabel *>();
	ASSERT_NE(label, nullptr);
	/* The host learns the real cause: the port, held by another program. */
	EXPECT_EQ(label->text_, QString::fromUtf8(kCompanionPortTaken).arg(port));
	QDir().mkpath(TAVI_ARTIFACT_DIR);
	EXPECT_TRUE(toast->grab().save(TAVI_ARTIFACT_DIR "/counter-port-taken.png"));
	EXPECT_TRUE(Companions().isEmpty());
	QTest::qWait(300);
	EXPECT_TRUE(WithPrefix(ReadLines(record), "started").empty());
	close(squatter);
}

/* The counter dialog's start against a taken port: the host is told why, and the dialog
 * stays idle: "开始计票" on its button and every type and mode open, as before the press.
 * The next press tries again. */
TEST_F(MainFrameVote, ACounterThatCannotStartLeavesTheDialogIdle)
{
	const int squatter = socket(AF_INET, SOCK_STREAM, 0);
	ASSERT_GE(squatter, 0);
	const int port = peer::listen_loopback(squatter);
	ASSERT_GT(port, 0);
	BuildSignedIn(port, false);
	DlgInteractivePlugInSetting *d = OpenDialog();
	ASSERT_NE(d, nullptr);
	QPushButton *start = d->findChild<QPushButton *>("start_btn");
	ASSERT_NE(start, nullptr);
	const std::string idleLook = start->styleSheet().toStdString();
	const std::string radioLook = d->ModeRadio(0)->styleSheet().toStdString();

	for (int press = 1; press <= 2; press++) {
		SCOPED_TRACE(press);
		QTest::mouseClick(start, Qt::LeftButton);
		EXPECT_EQ(log.count(LOG_WARNING,
				    "taviPlugIn not started: the local server does not listen"),
			  press);
		ToastDlg *toast = Toast::get_instance().Dialog();
		ASSERT_NE(toast, nullptr);
		auto *label = toast->findChild<MessageBoxModule::ContentLabel *>();
		ASSERT_NE(label, nullptr);
		EXPECT_EQ(label->text_, QString::fromUtf8(kCompanionPortTaken).arg(port));

		EXPECT_EQ(start->text().toStdString(), "开始计票");
		EXPECT_EQ(start->styleSheet().toStdString(), idleLook);
		EXPECT_FALSE(d->State().Counting());
		for (int i = 0; i < 5; i++) {
			EXPECT_TRUE(d->ModeRadio(i)->isCheckable()) << i;
			EXPECT_EQ(d->ModeRadio(i)->styleSheet().toStdString(), radioLook) << i;
		}
		for (int i = 0; i < 2; i++)
			EXPECT_TRUE(d->TypeRadio(i)->isCheckable()) << i;
	}
	EXPECT_TRUE(Companions().isEmpty());
	close(squatter);
}

TEST_F(MainFrameVote, TheCounterDialogDrivesTheCompanionThroughTheWindow)
{
	BuildSignedIn();
	setenv("TAVI_TEST_PLUG_PORT", std::to_string(server->Port()).c_str(), 1);
	PythonCompanion python;
	ASSERT_TRUE(python.Start(server->Port()));
	ASSERT_TRUE(WaitFor([&] { return server->ClientCount() == 1; }));

	DlgInteractivePlugInSetting *d = OpenDialog();
	ASSERT_NE(d, nullptr);
	EXPECT_TRUE(d->isVisible());
	auto click = [d](const char *name) {
		QTest::mouseClick(d->findChild<QPushButton *>(name), Qt::LeftButton);
	};

	/* The start: the test companion with the five values, signed in beside Python. */
	click("start_btn");
	ASSERT_TRUE(WaitFor([&] { return server->ClientCount() == 2; }, 20000));
	EXPECT_EQ(WithPrefix(ReadLines(record), "arg:"),
		  (std::vector<std::string>{"arg:1", "arg:4", "arg:16777215", "arg:0", "arg:0"}));
	ASSERT_EQ(Companions().size(), 1);
	Ending ending;
	Watch(Companions()[0], ending);

	QTest::mouseClick(d->TicketButton(2, 1), Qt::LeftButton);
	d->TeamField(3)->setText("25");
	QTest::mouseClick(d->HandleButton(3, false), Qt::LeftButton);
	click("clear_btn");
	click("time_btn");
	click("time_btn");
	ASSERT_TRUE(AnswerColour(*d, QColor(1, 2, 3)));
	const std::vector<std::string> commands = {
	    Command("plug_add_packets", "\"teams\":2,\"packets\":10"),
	    Command("plug_sub_packets", "\"teams\":3,\"packets\":25"),
	    Command("plug_clear"),
	    Command("plug_timer_start", "\"max_time\":100"),
	    Command("plug_timer_stop"),
	    Command("plug_note_color", "\"plug_note_color\":66051"),
	};
	ASSERT_TRUE(WaitFor([&] { return python.Commands().size() >= commands.size(); }));
	EXPECT_EQ(python.Commands(), commands);

	/* Paused, a room text stays back (the clear after it arrives alone); resumed, the next
	 * one is forwarded. */
	click("pause_btn");
	ASSERT_TRUE(room.Send("v1", ChatUnit("while paused")));
	ASSERT_TRUE(DeliveredToChat(window, panels, "while paused"));
	click("clear_btn");
	ASSERT_TRUE(WaitFor([&] { return python.Commands().size() == commands.size() + 1; }));
	EXPECT_FALSE(python.Received("while paused"));
	click("pause_btn");
	ASSERT_TRUE(room.Send("v1", ChatUnit("after resuming")));
	ASSERT_TRUE(WaitFor([&] { return python.Received("after resuming"); }, 15000));

	/* The stop says "plug_stop" and the companion ends. */
	click("start_btn");
	ASSERT_TRUE(WaitFor([&] { return ending.ended; }, 20000));
	EXPECT_EQ(ending.status, QProcess::NormalExit);
	const std::vector<std::string> lines = ReadLines(record);
	EXPECT_EQ(WithPrefix(lines, "started").size(), 1u);
	EXPECT_EQ(WithPrefix(lines, "stopped").size(), 1u);
	ASSERT_TRUE(WaitFor([&] { return python.Commands().size() == commands.size() + 2; }));
	EXPECT_EQ(python.Commands().back(), Command("plug_stop"));
}

/* The run tree's companion signs in on the studio's port 11111. */
class MainFrameRealCompanion : public MainFrameVote
{
      protected:
	void SetUp() override
	{
		MainFrameVote::SetUp();
		VoteCompanionSeamSlot::Install(&real);
	}

	/* The companion started since the last call, watched; null when none started.  A
	 * start is told by its process id: a later companion's QProcess may be allocated where
	 * an ended one's was, or be the same object started again. */
	QProcess *Started(Ending &ending)
	{
		QProcess *found = nullptr;
		WaitFor(
		    [&] {
			    for (QProcess *process : Companions())
				    if (process->state() == QProcess::Running &&
					seen.insert(process->processId()).second)
					    found = process;
			    return found != nullptr;
		    },
		    10000);
		if (found)
			Watch(found, ending);
		return found;
	}

	VoteCompanionLauncher real{TAVI_BIN_DIR};
	std::set<qint64> seen;
};

TEST_F(MainFrameRealCompanion, TheDialogStartsItTheServerAcceptsItAndStopEndsIt)
{
	BuildSignedIn(11111);
	DlgInteractivePlugInSetting *d = OpenDialog();
	ASSERT_NE(d, nullptr);
	QPushButton *start = d->findChild<QPushButton *>("start_btn");

	QTest::mouseClick(start, Qt::LeftButton);
	Ending first;
	QProcess *companion = Started(first);
	ASSERT_NE(companion, nullptr);
	EXPECT_EQ(companion->program(), QString(TAVI_BIN_DIR "/taviPlugIn"));
	EXPECT_EQ(companion->arguments(), QStringList({"1", "4", "16777215", "0", "0"}));
	ASSERT_TRUE(WaitFor([&] { return server->ClientCount() == 1; }, 30000))
	    << "the local server accepts its \"Sauth\"";
	QTest::mouseClick(start, Qt::LeftButton);
	ASSERT_TRUE(WaitFor([&] { return first.ended; }, 20000));
	EXPECT_EQ(first.status, QProcess::NormalExit);
	EXPECT_EQ(first.code, 0);
	ASSERT_TRUE(WaitFor([&] { return server->ClientCount() == 0; }));

	/* Started again, the window's end stops it. */
	QTest::mouseClick(start, Qt::LeftButton);
	Ending second;
	ASSERT_NE(Started(second), nullptr);
	ASSERT_TRUE(WaitFor([&] { return server->ClientCount() == 1; }, 30000));
	Destroy();
	ASSERT_TRUE(WaitFor([&] { return second.ended; }, 20000));
	EXPECT_EQ(second.status, QProcess::NormalExit);
	EXPECT_EQ(second.code, 0);
}

TEST_F(MainFrameRealCompanion, TheBannerStartsItWithoutArgumentsAndPlugStopEndsIt)
{
	BuildSignedIn(11111);
	Banner()->Banner()->click();
	Ending ending;
	QProcess *companion = Started(ending);
	ASSERT_NE(companion, nullptr);
	EXPECT_TRUE(companion->arguments().isEmpty());
	ASSERT_TRUE(WaitFor([&] { return server->ClientCount() == 1; }, 30000));
	ASSERT_TRUE(WaitFor([&] { return Uploads("add_scaler") == 1; }, 30000));
	window->on_signal_stop_clicked();
	ASSERT_TRUE(WaitFor([&] { return ending.ended; }, 20000));
	EXPECT_EQ(ending.status, QProcess::NormalExit);
	EXPECT_EQ(ending.code, 0);
}

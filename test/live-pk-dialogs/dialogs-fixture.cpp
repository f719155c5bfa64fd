/* The battle dialog tests' additions to the shared fixture. */
#include "dialogs-fixture.h"

#include "session-hook.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <memory>

namespace dialogtest
{

void AnswerWindowWith(const char *childName, std::function<void(QWidget *)> answer,
		      int timeout_ms)
{
	// The poll outlives this call, so the lambda holds its own copies of the answer, the name and
	// the clock. Whatever the answer captures by reference must still exist when the window
	// appears.
	auto *timer = new QTimer(qApp);
	auto clock = std::make_shared<QElapsedTimer>();
	clock->start();
	const std::string name = childName;
	QObject::connect(timer, &QTimer::timeout, [timer, answer, clock, timeout_ms, name]() {
		QWidget *found = nullptr;
		for (QWidget *w : QApplication::topLevelWidgets())
			if (w->isVisible() && w->findChild<QWidget *>(QString::fromStdString(name)))
				found = w;
		if (!found && clock->elapsed() < timeout_ms)
			return;
		// Stopped before the answer runs, because a click in it may spin the event loop and let
		// another tick answer twice. The timer is inside its own signal here, hence deleteLater
		// instead of delete.
		timer->stop();
		timer->deleteLater();
		if (found)
			answer(found);
		else
			ADD_FAILURE() << "no window with " << name << " within " << timeout_ms << " ms";
	});
	timer->start(10);
}

PK_UserItem Host(const std::string &taviid, int type, const std::string &nickname)
{
	PK_UserItem host;
	host.taviid = taviid;
	host.roomid = "r" + taviid;
	host.type = type;
	// Fields derive from the id so that rows can be told apart: Host("5", 0) gives room "r5" and
	// nickname "nick5".
	host.nickname = nickname.empty() ? "nick" + taviid : nickname;
	host.avatar = "a" + taviid;
	host.desc = "desc" + taviid;
	host.subtitle = "city" + taviid;
	host.pkTime = 1700000000;
	return host;
}

void DialogTest::SetUpTestSuite()
{
	BattleTest::SetUpTestSuite();
	/* The common tools read the signed-in account through the session's hook, as in the
	 * program. */
	InstallLiveSessionHook();
}

void DialogTest::Reply(const std::string &path, const std::string &body, int count)
{
	StandInScript s;
	s.method = "POST";
	s.path = path;
	s.body = body;
	s.count = count;
	ASSERT_TRUE(ls().script(s));
}

void DialogTest::ReplyEc(const std::string &path, int ec, const std::string &em, int count)
{
	Reply(path, "{\"ec\":" + std::to_string(ec) + ",\"em\":\"" + em + "\",\"data\":{}}", count);
}

std::vector<Form> DialogTest::PostsAfter(const std::string &path, size_t n)
{
	WaitPosts(path, n);
	return Posts(path);
}

size_t DialogTest::ToastCount(const std::string &text) const
{
	size_t n = 0;
	// Adds one for each toast whose whole text equals the argument; a partial match does not
	// count.
	for (const std::string &t : Toasts())
		n += t == text;
	return n;
}

std::string DialogTest::Folder(const std::string &name)
{
	const QString dir = QString::fromStdString(ls().dir() + "/" + name);
	// Emptied first, so pictures left by an earlier run cannot take part. The returned path ends
	// in a slash, ready for a file name.
	QDir(dir).removeRecursively();
	QDir().mkpath(dir);
	return dir.toStdString() + "/";
}

} // namespace dialogtest

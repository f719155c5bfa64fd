/* The battle dialog tests' additions to the shared fixture. */
#include "dialogs-fixture.h"

#include <QDir>

namespace dialogtest
{

PK_UserItem Host(const std::string &taviid, int type, const std::string &nickname)
{
	PK_UserItem host;
	host.taviid = taviid;
	host.roomid = "r" + taviid;
	host.type = type;
	host.nickname = nickname.empty() ? "nick" + taviid : nickname;
	host.avatar = "a" + taviid;
	host.desc = "desc" + taviid;
	host.subtitle = "city" + taviid;
	host.pkTime = 1700000000;
	return host;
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
	for (const std::string &t : Toasts())
		n += t == text;
	return n;
}

std::string DialogTest::Folder(const std::string &name)
{
	const QString dir = QString::fromStdString(ls().dir() + "/" + name);
	QDir(dir).removeRecursively();
	QDir().mkpath(dir);
	return dir.toStdString() + "/";
}

} // namespace dialogtest

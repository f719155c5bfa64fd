/* The games tests' fixture. */
#include "games-fixture.h"

#include "chat-room-manager.h"
#include "live-endpoints.h"

#include <util/tls-ca.h>

#include <cstdlib>

namespace
{

std::unique_ptr<LiveServiceRunner> service;

int HexDigit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

std::string Decode(const std::string &text)
{
	std::string out;
	for (size_t i = 0; i < text.size(); i++) {
		// An escape needs two hex digits after the percent sign; without them the sign is kept, so
		// a final "%4" stays as it is. "%E7" gives 14 * 16 + 7 = 231, one byte.
		if (text[i] == '+')
			out += ' ';
		else if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
			 HexDigit(text[i + 2]) >= 0) {
			out += (char)(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
			i += 2;
		} else
			out += text[i];
	}
	return out;
}

} // namespace

Query DecodeQuery(const std::string &target)
{
	Query q;
	const size_t start = target.find('?');
	if (start == std::string::npos)
		return q;
	size_t pos = start + 1;
	// The bound includes the size so that an empty last field counts: "/a?" gives one pair of
	// empty strings. After the last field pos is size + 1, which ends the loop.
	while (pos <= target.size()) {
		size_t end = target.find('&', pos);
		if (end == std::string::npos)
			end = target.size();
		const std::string field = target.substr(pos, end - pos);
		const size_t eq = field.find('=');
		q.emplace_back(Decode(field.substr(0, eq)),
			       eq == std::string::npos ? "" : Decode(field.substr(eq + 1)));
		pos = end + 1;
	}
	return q;
}

void GamesTest::SetUpTestSuite()
{
	if (service)
		return;
	service = std::make_unique<LiveServiceRunner>();
	ASSERT_TRUE(service->start());
	// Must come before the next line, which reads the endpoints back from the environment.
	service->export_environment();
	SetLiveEndpoints(LiveEndpointsFromEnvironment());
	zub_tls_set_ca_bundle(service->ca_path().c_str());
	chatRoomManager &session = Singleton<chatRoomManager>::get_instance();
	session.SetTaviid(kHost);
	session.SetRoomId(kRoom);
	session.SetSessionId(kSession);
}

void GamesTest::SetUp()
{
	ASSERT_TRUE(service);
	ResetService();
	log.clear();
}

void GamesTest::ResetService()
{
	ASSERT_TRUE(service->reset());
	StandInAccount host;
	host.taviid = kHost;
	host.session_id = kSession;
	host.room_id = kRoom;
	host.name = "host";
	ASSERT_TRUE(service->add_account(host));
}

LiveServiceRunner &GamesTest::ls()
{
	return *service;
}

void GamesTest::Reply(const std::string &path, const std::string &body, int status, bool drop)
{
	StandInScript s;
	s.path = path;
	s.status = status;
	s.body = body;
	s.drop = drop;
	ASSERT_TRUE(ls().script(s));
}

std::vector<StandInRequest> GamesTest::Requests()
{
	return ls().journal();
}

int GamesTest::Control(const std::string &method, const std::string &target,
		       const std::string &body)
{
	return ls().control(method, target, body, ls().token());
}

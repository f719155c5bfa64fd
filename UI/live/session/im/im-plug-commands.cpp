/* The vote commands to the companion and the forwarding switch, through the IM client's
 * process-wide instance and its local server. */
#include "im-tavi.h"

#include "splicing-json-data.h"
#include "ssl-echo-server.h"

#include <QDebug>

#include <cstdlib>
#include <initializer_list>
#include <utility>

namespace
{

/* Builds one command with its numbers in order, broadcasts and logs it. */
void SendCommand(const char *command, std::initializer_list<std::pair<const char *, int>> numbers)
{
	CIMtavi *client = CIMtavi::Instance();
	if (!client)
		return;
	splicing_json_data json;
	if (!json.Parse())
		return;
	json.SetString("type", command);
	for (const auto &n : numbers)
		json.SetControlNumber(n.first, n.second);
	char *text = json.Print();
	if (!text)
		return;
	if (SslEchoServer *server = client->LocalServer())
		server->Broadcast(QString::fromUtf8(text));
	qDebug() << "splicing json" << text;
	free(text);
}

} // namespace

void CIMtavi::SendPlugCommand(const char *command)
{
	SendCommand(command, {});
}

void CIMtavi::SendPlugCommandInt(const char *command, const char *key, int value)
{
	SendCommand(command, {{key, value}});
}

void CIMtavi::SendPlugCommandInt2(const char *command, const char *key1, int value1,
				  const char *key2, int value2)
{
	SendCommand(command, {{key1, value1}, {key2, value2}});
}

CIMtavi *CIMtavi::SetPlugPaused(bool paused)
{
	CIMtavi *client = Instance();
	if (!client)
		return nullptr;
	client->m_bForward = !paused;
	qDebug() << "tavi plug pause:" << client->m_bForward;
	return client;
}

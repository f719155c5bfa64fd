/* One battle request as every PKApi request makes it: the URL from the API base, the path
 * and the session id, a form body of percent-encoded values, the post and the check of
 * the reply's envelope.  Each call has its own reply buffer, so requests on different
 * threads never share one.  Any thread. */
#pragma once

#include "pk-json-read.h"
#include "service-answer.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

namespace PK
{

/* The outcome of one request: retCode -1 when it did not complete (no connection, a
 * status other than 200, a reply that is no JSON or has no "ec"), else "ec"; errorDesc is
 * "em" when "ec" is not 0; root is the parsed reply whenever it has "ec". */
struct BattleReply {
	int retCode = -1;
	std::string errorDesc;
	std::unique_ptr<cJSON, Json::TreeDeleter> root;
	/* How the request ended, as the host is told it (ec and em set for an "ec"). */
	ServiceAnswer answer;
};

/* The service's API base ("https://" and the API host of the endpoint settings). */
std::string BattleApiBase();

/* Posts body to api_base + path + "?sessionid=" + the encoded session id. */
BattleReply PostBattleForm(const std::string &api_base, const char *path, const std::string &body);

/* "name=value&..." in the given order, each value percent-encoded (UrlEncode). */
std::string FormBody(std::initializer_list<std::pair<const char *, std::string>> fields);

} // namespace PK

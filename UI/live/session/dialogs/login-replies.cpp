/* URLs and reply reading of the login dialog's requests. */
#include "login-replies.h"

#include "text-helpers.h"

#include <cjson/cJSON.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace
{

/* The value of "ec"; false when it is missing or neither a number nor a decimal text. */
bool ReadEc(const cJSON *root, long &ec)
{
	const cJSON *item = cJSON_GetObjectItemCaseSensitive(root, "ec");
	// cJSON's type checks return false for a null item, so a missing "ec" falls through both tests
	// and ends as false. The cast drops a fraction: 3.7 reads as 3.
	if (cJSON_IsNumber(item)) {
		ec = static_cast<long>(item->valuedouble);
		return true;
	}
	// Empty text has to stop here: strtol would return 0 with end at the terminator, and "" would
	// pass as code 0, which means accepted.
	if (!cJSON_IsString(item) || !item->valuestring || !*item->valuestring)
		return false;
	char *end = nullptr;
	// strtol sets errno on overflow but does not clear it, so an older error would otherwise spoil
	// the test below. "12" leaves end at the terminator and passes; "12x" leaves it at the x and
	// fails.
	errno = 0;
	ec = std::strtol(item->valuestring, &end, 10);
	return errno == 0 && *end == '\0';
}

} // namespace

std::string VerificationCodeUrl(const std::string &api_host, const std::string &account)
{
	return "https://" + api_host + "/zub/register/vcode?taviid=" + UrlEncode(account);
}

std::string LoginUrl(const std::string &api_host, const std::string &account,
		     const std::string &code, const std::string &mac)
{
	return "https://" + api_host + "/zub/register/login?taviid=" + UrlEncode(account) +
	       "&vcode=" + UrlEncode(code) + "&userid=" + UrlEncode(account) +
	       "&mac_addr=" + UrlEncode(mac);
}

DialogReply ReadDialogReply(bool ok, long status, const std::string &body)
{
	DialogReply reply;
	reply.status = status;
	// kind is still NoReply from its initialiser, and the status is already stored for the caller.
	if (!ok)
		return reply;
	// The tree is freed on every return path; em is a copy in the reply, so it outlives the tree.
	std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_Parse(body.c_str()),
							     &cJSON_Delete);
	long ec = 0;
	if (!root || !ReadEc(root.get(), ec)) {
		reply.kind = DialogReply::Unreadable;
		return reply;
	}
	const cJSON *em = cJSON_GetObjectItemCaseSensitive(root.get(), "em");
	if (cJSON_IsString(em) && em->valuestring)
		reply.em = em->valuestring;
	reply.kind = ec == 0 ? DialogReply::Accepted : DialogReply::Refused;
	return reply;
}

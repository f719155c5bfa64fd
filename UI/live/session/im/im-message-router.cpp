/* Decoding of the room IM texts and the two dispatch tables of their units. */
#include "im-message-router.h"

#include <util/base.h>
#include <util/text-convert.h>

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

namespace
{

// Parses an IM text into a cJSON tree, walks its groups and units, and hands each unit to the
// targets by type. Process owns the tree and contains exceptions; Route, Group and Unit only
// borrow it, going one level deeper each. The last message id and the drop counts outlive a single
// text, so texts must be processed one after another. Lookups go through helpers that turn a
// missing or mistyped field into null or an empty string.
const cJSON *Item(const cJSON *obj, const char *key)
{
	return cJSON_GetObjectItemCaseSensitive(obj, key);
}

// A null obj is fine, since cJSON's lookup returns null for it, so calls can be nested without
// checks between them.
std::string Text(const cJSON *obj, const char *key)
{
	const cJSON *item = Item(obj, key);
	return cJSON_IsString(item) && item->valuestring ? item->valuestring : "";
}

std::string Compact(const cJSON *item)
{
	std::unique_ptr<char, decltype(&free)> text(cJSON_PrintUnformatted(item), &free);
	return text ? text.get() : "";
}

/* The units that have an adaptor entry point of their own, by their exact type. */
const char *const kUnitTypes[] = {"GangUpApplyRefresh", "GangUpNoticeToStar", "Thumbs",
				  "WarningWindow",      "SuspendTips",        "Version"};

// Matched by exact type; each of these units is sent alone, as compact JSON, while the types in
// the next table send the whole message.
const char *const kPkQueuedTypes[] = {"StarPkArenaLink_Apply", "StarPkArenaLink_CancelApply",
				      "StarPkArenaLink_Refuse", "PkActivity", "StarPkMatchSuccess"};

const char *const kPkMessageTypes[] = {"StarPkLink_Success", "RoundPkInfo",
				       "StarPkLink_Stop",    "PKGift",
				       "RoundPkTipsInfo",    "SysVideVede",
				       "FaceEffect",         "ExecuteGoto",
				       "Bottom_Tip",         "StarPkArenaLink_PlayAgain"};

template <size_t N> bool OneOf(const std::string &type, const char *const (&list)[N])
{
	for (const char *t : list)
		if (type == t)
			return true;
	return false;
}

// A "Message" without data has an empty style and so counts as a chat line.
bool IsChatLine(const cJSON *unit)
{
	const std::string type = Text(unit, "type");
	return type == "EnterRoom" ||
	       (type == "Message" && Text(Item(unit, "Msg.Message.data"), "style") != "PAY_MSG");
}

/* The first bytes of text as a log can show them: not cut inside a UTF-8 sequence,
 * control bytes (a line feed would forge a log line) and, when the part shown is no valid
 * UTF-8, every byte above 0x7F written as "\xNN"; "..." when cut. */
std::string Excerpt(const std::string &text)
{
	// Steps back while the first byte left out is a UTF-8 continuation byte. With a three-byte
	// character at bytes 119 to 121, the cut moves from 120 to 119 and drops the character whole.
	// Three steps suffice for the longest sequence, four bytes.
	size_t cut = std::min(text.size(), ImDroppedTexts::kExcerptBytes);
	for (int back = 0;
	     back < 3 && cut > 1 && cut < text.size() && ((unsigned char)text[cut] & 0xC0) == 0x80;
	     back++)
		cut--;
	// Only the part shown is checked, so bad bytes after the cut do not cause escaping.
	const bool utf8 = utf8_is_valid(text.data(), cut);
	std::string shown;
	for (size_t i = 0; i < cut; i++) {
		const unsigned char c = (unsigned char)text[i];
		if (c < 0x20 || c == 0x7F || (c > 0x7F && !utf8)) {
			char escaped[8];
			snprintf(escaped, sizeof(escaped), "\\x%02X", c);
			shown += escaped;
		} else {
			shown += (char)c;
		}
	}
	if (cut < text.size())
		shown += "...";
	return shown;
}

} // namespace

std::string ImDroppedTexts::Note(const char *reason, const std::string &text)
{
	const uint64_t n = ++counts_[reason];
	// n & (n - 1) is zero only for powers of two, so the 3rd, 5th, 6th and 7th texts are counted
	// but yield an empty string.
	if (n & (n - 1))
		return std::string();
	std::string line = Excerpt(text) + " (" + std::to_string(text.size()) + " bytes";
	// The previous logged text was number n / 2, so n / 2 - 1 were skipped since: at n = 8 these
	// are the 5th, 6th and 7th, giving 3.
	if (n > 1)
		line += "; " + std::to_string(n) + " such texts, " + std::to_string(n / 2 - 1) +
			" not logged";
	return line + ")";
}

void ImMessageRouter::LogDropped(int level, const char *format, const std::string &text)
{
	// The format doubles as the reason, so rewording a message starts a separate count and two
	// calls with the same format share one.
	const std::string shown = dropped_.Note(format, text);
	if (shown.empty())
		return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
	blog(level, format, shown.c_str());
#pragma GCC diagnostic pop
}

bool ImTextIsChat(const std::string &text)
{
	// A text that does not parse is not chat, while a group message without any units is, as
	// nothing in it fails the test.
	std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_Parse(text.c_str()),
							     &cJSON_Delete);
	if (!root || Text(root.get(), "type") != "group")
		return false;
	const cJSON *group = nullptr;
	cJSON_ArrayForEach(group, Item(root.get(), "groups"))
	{
		const cJSON *unit = nullptr;
		cJSON_ArrayForEach(unit, Item(group, "units"))
		{
			if (!IsChatLine(unit))
				return false;
		}
	}
	return true;
}

void ImMessageRouter::Process(const std::string &text)
{
	cJSON *root = cJSON_Parse(text.c_str());
	if (!root) {
		LogDropped(LOG_ERROR, "[commonfun] im message errno :%s", text);
		return;
	}
	const auto failed = [this, &text](const char *what) {
		// Exceptions share one count whatever their message, so a new kind of error may fall on a
		// count that is not logged.
		const std::string shown = dropped_.Note("exception", text);
		if (shown.empty())
			return;
		blog(LOG_ERROR, "-----------*************-----------");
		blog(LOG_ERROR, "IM Process Error: %s", what);
		blog(LOG_ERROR, "IM: %s", shown.c_str());
		blog(LOG_ERROR, "-----------*************-----------");
	};
	try {
		Route(text, root);
	} catch (const std::exception &e) {
		failed(e.what());
	} catch (...) {
		failed("unknown exception");
	}
	// Reached after normal routing and after either catch, so the tree is freed exactly once.
	cJSON_Delete(root);
}

void ImMessageRouter::Route(const std::string &text, cJSON *root)
{
	const cJSON *time = Item(root, "server_time");
	const int64_t serverTime = cJSON_IsNumber(time) ? (int64_t)time->valuedouble : 0;
	const cJSON *type = Item(root, "type");
	if (!cJSON_IsString(type) || !type->valuestring) {
		LogDropped(LOG_ERROR, "[commonfun] No 'type' fields in json ::%s", text);
		return;
	}
	const std::string kind = type->valuestring;
	if (kind == "sauth_ret") {
		const cJSON *data = Item(root, "data");
		const cJSON *ec = Item(data, "ec");
		if (!data)
			LogDropped(LOG_INFO, "[commonfun] No 'data' fields in json ::%s", text);
		else if (!cJSON_IsNumber(ec))
			LogDropped(LOG_INFO, "[commonfun] No 'ec' fields in json :%s", text);
		else if (ec->valueint != 200)
			LogDropped(LOG_INFO, "[commonfun] IM link failed :%s", text);
	} else if (kind == "ws_kick") {
		targets_.Kick(root);
	} else if (kind == "group") {
		Group(text, root, serverTime);
	}
}

void ImMessageRouter::Group(const std::string &text, cJSON *root, int64_t serverTime)
{
	const cJSON *groups = Item(root, "groups");
	if (!groups) {
		LogDropped(LOG_INFO, "[commonfun] No 'groups' fields in json :%s", text);
		return;
	}
	const int count = cJSON_GetArraySize(groups);
	for (int i = 0; i < count; ++i) {
		const cJSON *group = cJSON_GetArrayItem(groups, i);
		if (!group) {
			LogDropped(LOG_INFO, "[commonfun] No 'pGroupItem' fields in json :%s",
				   text);
			return;
		}
		const std::string taviid = Text(group, "taviid");
		const std::string nick = Text(group, "nick");
		const std::string roomid = Text(group, "roomid");
		const cJSON *msgid = Item(group, "msgid");
		if (!cJSON_IsString(msgid) || !msgid->valuestring) {
			LogDropped(LOG_INFO, "[commonfun] No 'pMsgId' fields in json ::%s", text);
			return;
		}
		// A repeat returns rather than continues, which also skips the later groups.
		if (last_msgid_ == msgid->valuestring)
			return;
		// Remembered before the units are handled, so a group whose handling fails or throws is
		// not tried again if it is repeated at once.
		last_msgid_ = msgid->valuestring;
		const cJSON *units = Item(group, "units");
		if (!units) {
			LogDropped(LOG_INFO, "[commonfun] No 'units' fields in json ::%s", text);
			return;
		}
		const int n = cJSON_GetArraySize(units);
		for (int u = 0; u < n; ++u) {
			const cJSON *unit = cJSON_GetArrayItem(units, u);
			if (!unit) {
				LogDropped(LOG_INFO, "[commonfun] No units fields in json:%s",
					   text);
				continue;
			}
			// A bad unit is skipped alone, whereas a missing "msgid" or "units" above ends the
			// whole message.
			if (!cJSON_IsString(Item(unit, "type"))) {
				LogDropped(LOG_INFO, "[commonfun] No type fields in json:%s", text);
				continue;
			}
			Unit(units, unit, root, serverTime, taviid, nick, roomid);
		}
	}
}

void ImMessageRouter::Unit(const cJSON *units, const cJSON *unit, cJSON *root, int64_t serverTime,
			   const std::string &taviid, const std::string &nick,
			   const std::string &roomid)
{
	const std::string type = Text(unit, "type");
	if (type == "Message") {
		const cJSON *data = Item(unit, "Msg.Message.data");
		if (data) {
			// PAY_MSG passes the whole units array and other styles only this unit's data, so a
			// receiver must check the kind before reading the JSON.
			if (Text(data, "style") == "PAY_MSG")
				targets_.ChatMessage("Message-PAY_MSG", taviid, nick, roomid,
						     units);
			else
				targets_.ChatMessage("Message", taviid, nick, roomid, data);
		}
	} else if (type == "EnterRoom") {
		if (const cJSON *data = Item(unit, "Set.EnterRoom.data"))
			targets_.ChatMessage("EnterRoom", taviid, nick, roomid, data);
	} else if (type == "Gift") {
		targets_.PayGift(type, taviid, nick, roomid, &serverTime, unit);
	} else if (type == "GiftV3") {
		// Any type containing "Link" is caught here, before the exact table, so a new unit type
		// with "Link" in its name would never reach UnitMessage.
		targets_.GiftV3(serverTime, taviid, nick, roomid, Compact(unit));
	} else if (type.find("Link") != std::string::npos) {
		targets_.LinkMessage(type, taviid, nick, roomid, unit);
	} else if (OneOf(type, kUnitTypes)) {
		targets_.UnitMessage(type, unit);
	}

	// Independent of the chain above: "StarPkArenaLink_Apply" goes to LinkMessage and then to
	// PkUnit, while "PkActivity" matches nothing above and goes to PkUnit alone.
	if (OneOf(type, kPkQueuedTypes))
		targets_.PkUnit(type, taviid, roomid, Compact(unit));
	else if (OneOf(type, kPkMessageTypes))
		targets_.PkMessage(type.c_str(), root);
}

/* The relay layout text of link mode 6: time, media id, canvas, then the seats' "info" and
 * "conf" parts that the layout manager appends under its seat lock. */
#include "relay-layout-builder.h"

#include "string-format.h"
#include "text-helpers.h"
#include "video-manage-friends.h"

#include <cstdlib>

RelayLayoutBuilder &RelayLayoutBuilder::Instance()
{
	static RelayLayoutBuilder *builder = new RelayLayoutBuilder();
	return *builder;
}

void RelayLayoutBuilder::SetMid(const char *text)
{
	mid_ = (uint32_t)atol(text ? text : "");
}

void RelayLayoutBuilder::SetClock(int64_t (*clock)())
{
	clock_ = clock;
}

int64_t RelayLayoutBuilder::Now() const
{
	return clock_ ? clock_() : GetLocalTimeMs();
}

int RelayLayoutBuilder::Build(std::string &text)
{
	text = string_format("{\"ts\": %lld,\"mid\":\"%u\",", (long long)Now(), mid_);
	text += string_format("\"canvas\":{\"bgrgb\":[80,80,80],\"w\":%d, \"h\":%d},", 352, 352);
	CVideoManageFriends &manager = CVideoManageFriends::get_instance();
	manager.AppendInfo(&text, mid_);
	text += "\"conf\":[";
	manager.AppendConf(&text, mid_);
	text += "]}";
	return 0;
}

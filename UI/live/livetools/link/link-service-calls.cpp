/* The wait list off the interface thread: the worker reads the reply into a record of
 * callback calls, replayed on the interface thread for the receiver. */
#include "link-service-calls.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

std::atomic<int> under_way{0};

/* The callbacks of one request and the calls the reply made of them, each kept with
 * copies of its arguments. */
struct WaitListRecord {
	LinkUserCallback link_user = nullptr, wait_user = nullptr;
	WaitCountCallback wait_count = nullptr;
	LinkMapCallback link_map = nullptr;
	OnlineTypeCallback online_type = nullptr;
	std::vector<std::function<void(void *)>> calls;
};

std::string Text(const char *text)
{
	return text ? text : "";
}

void KeepUser(WaitListRecord *record, LinkUserCallback callback, const char *avatar,
	      const char *nickname, const char *agora_id)
{
	record->calls.push_back(
	    [callback, a = Text(avatar), n = Text(nickname), id = Text(agora_id)](void *context) {
		    callback(a.c_str(), n.c_str(), id.c_str(), context);
	    });
}

void KeepLinked(const char *avatar, const char *nickname, const char *agora_id, void *context)
{
	auto *record = static_cast<WaitListRecord *>(context);
	KeepUser(record, record->link_user, avatar, nickname, agora_id);
}

void KeepWaiting(const char *avatar, const char *nickname, const char *agora_id, void *context)
{
	auto *record = static_cast<WaitListRecord *>(context);
	KeepUser(record, record->wait_user, avatar, nickname, agora_id);
}

void KeepCount(int count, void *context)
{
	auto *record = static_cast<WaitListRecord *>(context);
	record->calls.push_back(
	    [callback = record->wait_count, count](void *c) { callback(count, c); });
}

void KeepMap(std::map<int, LinkUserRecord> users, void *context)
{
	auto *record = static_cast<WaitListRecord *>(context);
	record->calls.push_back(
	    [callback = record->link_map, users](void *c) { callback(users, c); });
}

void KeepOnline(int online_type, void *context)
{
	auto *record = static_cast<WaitListRecord *>(context);
	record->calls.push_back(
	    [callback = record->online_type, online_type](void *c) { callback(online_type, c); });
}

} // namespace

void RequestWaitListFor(QObject *receiver, void *context, LinkUserCallback link_user,
			LinkUserCallback wait_user, WaitCountCallback wait_count,
			LinkMapCallback link_map, OnlineTypeCallback online_type,
			std::function<void()> answered)
{
	auto record = std::make_shared<WaitListRecord>();
	record->link_user = link_user;
	record->wait_user = wait_user;
	record->wait_count = wait_count;
	record->link_map = link_map;
	record->online_type = online_type;
	using Record = std::shared_ptr<WaitListRecord>;
	RunLinkCall<Record>(
	    receiver,
	    [record]() {
		    WaitListRecord *r = record.get();
		    CUserVoiceCall::GetInstance()->GetWaitList(
			r->link_user ? KeepLinked : nullptr, r->wait_user ? KeepWaiting : nullptr,
			r->wait_count ? KeepCount : nullptr, r->link_map ? KeepMap : nullptr,
			r->online_type ? KeepOnline : nullptr, r);
		    return record;
	    },
	    [context, answered](const Record &answer) {
		    if (answered)
			    answered();
		    for (const auto &call : answer->calls)
			    call(context);
	    });
}

int LinkRequestsUnderWay()
{
	return under_way.load();
}

/* Counted until the last copy of the request's closures is gone: answered, or dropped
 * with its receiver or the closing program. */
std::shared_ptr<void> CountLinkRequest()
{
	under_way++;
	return std::shared_ptr<void>(nullptr, [](void *) { under_way--; });
}

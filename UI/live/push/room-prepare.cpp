/* Room preparation and the start-show information: the calls the start-live dialog makes
 * on the interface thread, which tell the host of a failure in a message box.  The
 * preparation's request runs beside the interface thread, which keeps answering. */
#include "chat-room-manager.h"
#include "http-client.h"
#include "tavi-message-box.h"
#include "text-helpers.h"
#include "user-voice-call.h"
#include "web-api-common.h"

#include "media-log.h"
#include "body-redact.h"

#include "util/base.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <atomic>
#include <thread>

namespace
{

// Makes two calls to the live service and shows their failures in a box. GetLivePrepare fetches
// the room's preparation, has ParseLivePrepare read it and hands the values to the caller's two
// callbacks. UpdateStartShowInfo sends the title, the fan notice choice and the channel id. Both
// take the room and session ids from the shared chat room store.
constexpr const char *kPreparePath = "/zub/live/prepare";
constexpr const char *kStartShowPath = "/zub/live/updateStartShowInfo";

void show_box(const char *title, const std::string &text)
{
	TAVIMessageBox box(nullptr, true);
	box.AddButton(QString::fromUtf8("确定"), true);
	box.Exec(QString::fromUtf8(title), QString::fromStdString(text));
}

// Status 0 passes as well; whether such a call worked is then decided by the reply itself.
bool accepted_status(long status)
{
	return status == 0 || status == 200 || status == 304;
}

/* http_request GET of url.  On the interface thread the transfer runs on a thread of its
 * own while the interface goes on answering (a slow service would hold the window for
 * the request's whole bound otherwise). */
void request_answering(std::string &reply, const std::string &url, long &status)
{
	QCoreApplication *app = QCoreApplication::instance();
	if (!app || QThread::currentThread() != app->thread()) {
		http_request(reply, url, false, std::string(), status);
		return;
	}
	// While this loop runs, other interface events are handled, so the caller's window can receive
	// clicks and timers before the request returns.
	QEventLoop loop;
	std::atomic<bool> done{false};
	std::thread transfer([&] {
		http_request(reply, url, false, std::string(), status);
		done = true;
		// Queued, because the loop belongs to the interface thread and must be ended there. A quit
		// posted before exec starts waits in that thread's queue and still ends the loop.
		QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
	});
	if (!done)
		loop.exec();
	// The transfer writes to reply, status, done and loop by reference, so it must have ended
	// before they are read or go out of scope.
	transfer.join();
}

} // namespace

int CUserVoiceCall::GetLivePrepare(LivePrepareInfoCallback info,
				   LivePermissionCallback permissions)
{
	chatRoomManager &store = chatRoomManager::get_instance();
	const std::string url = LiveApiUrl(kPreparePath) +
				"?sessionid=" + UrlEncode(store.GetSessionId()) +
				"&roomid=" + UrlEncode(store.GetRoomId());
	std::string reply;
	long status = 0;
	request_answering(reply, url, status);
	if (!accepted_status(status)) {
		show_box("提示", "开播信息获取失败，请重新开播");
		return -1;
	}
	std::map<int, std::string> link_modes;
	std::map<std::string, std::string> video_tags, radio_tags;
	// Starts at zero so that a permission for a link mode the reply does not list reads as
	// refused.
	int granted[7] = {};
	bool share_allow = false, share_audio_allow = false;
	std::string limit_text, audio_limit_text, title;
	const std::string error =
	    ParseLivePrepare(reply, link_modes, video_tags, radio_tags, granted, share_allow,
			     share_audio_allow, limit_text, audio_limit_text, title);
	if (!error.empty()) {
		show_box("错误", error);
		const std::string event = std::string(kPreparePath) + "-" + error;
		PushMediaLogEvent("http-failed", event.c_str());
		blog(LOG_ERROR, "[commonfun] [http_request failed]%s-%s:%s\n", kPreparePath,
		     error.c_str(), RedactUrlForLog(url).c_str());
		return -1;
	}
	if (info) {
		// Adds a "none" choice under id "000"; a tag the service sent under that id is kept.
		video_tags.emplace("000", "无");
		radio_tags.emplace("000", "无");
		// The audio values go before the plain ones here, the reverse of ParseLivePrepare's order.
		// The types are the same, so the compiler would not notice a swap.
		info(link_modes, video_tags, radio_tags, share_audio_allow, share_allow,
		     audio_limit_text, limit_text, title);
	}
	if (permissions)
		permissions(granted[0] != 0, granted[1] != 0, granted[2] != 0, granted[3] != 0,
			    granted[4] != 0, granted[5] != 0, granted[6] != 0);
	return 0;
}

void CUserVoiceCall::UpdateStartShowInfo(const std::string &title, bool notify_fans,
					 const std::string &channel_name)
{
	chatRoomManager &store = chatRoomManager::get_instance();
	// The dialog knows the channel by name, the service by id. A name not found among the video
	// tags is sent as "000", the id of the "none" choice.
	std::string channel_id = "000";
	for (const auto &tag : store.GetVideoTags()) {
		if (tag.second == channel_name) {
			channel_id = tag.first;
			break;
		}
	}
	const std::string url = LiveApiUrl(kStartShowPath) +
				"?sessionid=" + UrlEncode(store.GetSessionId()) +
				"&roomid=" + UrlEncode(store.GetRoomId()) + "&title=" + UrlEncode(title) +
				"&isfollowershare=" + (notify_fans ? "1" : "0") +
				"&channelids=" + UrlEncode(channel_id);
	std::string reply;
	long status = 0;
	http_request(reply, url, false, std::string(), status);
	if (!accepted_status(status)) {
		show_box("提示", "开播信息上传出错");
		return;
	}
	JsonDoc json(reply);
	if (!json || !json.item("ec")) {
		show_box("提示", "开播信息上传出错");
		return;
	}
	const int ec = JsonInt(json.item("ec"));
	if (ec == 0)
		return;
	const std::string em = JsonText(json.item("em"));
	// The box falls back to a general text when the service gave none, while the report carries em
	// as received.
	show_box("提示", em.empty() ? "开播信息上传出错" : em);
	ReportHttpFailed(kStartShowPath, em, ec, url);
}

/* The reports that follow a remote user joining or leaving the host's RTC master channel,
 * and the seat change they make in the six-seat layout of link mode 6.  They run on the
 * RTC thread; a refused leave report is shown to the host in a message box posted to the
 * interface thread. */
#include "chat-room-manager.h"
#include "link-seat-table.h"
#include "tavi-message-box.h"
#include "user-voice-call.h"

#include "util/base.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>

namespace
{

/* Link modes whose master channel sends no join or leave reports. */
bool reports_off(int link_mode)
{
	return link_mode == 20 || link_mode == 11;
}

/* Shows the error on the interface thread; the caller does not wait for the host. */
void post_error_box(const std::string &text)
{
	QCoreApplication *app = QCoreApplication::instance();
	if (!app) {
		blog(LOG_WARNING, "[commonfun] no interface thread for the link error: %s",
		     text.c_str());
		return;
	}
	const QString content = QString::fromStdString(text);
	QMetaObject::invokeMethod(
	    app,
	    [content] {
		    TAVIMessageBox box(nullptr, true);
		    box.AddButton(QString::fromUtf8("确定"), true);
		    box.Exec(QString::fromUtf8("错误"), content);
	    },
	    Qt::QueuedConnection);
}

} // namespace

void CUserVoiceCall::OnLinkUserJoined(uint32_t uid)
{
	if (reports_off(link_mode_))
		return;
	XorPeerRecord peer;
	SendVideoCallInfo("/ext/report/getXorTaviid", std::to_string(uid), std::string(), 0,
			  "encrypt", &peer);
	const int32_t seat = LinkSeatTable::SeatOf(uid);
	const std::string room = chatRoomManager::get_instance().GetRoomId();
	std::string error;
	if (ReportVideoCallUser("/m/zubpage/connSuccess", room, peer.toId, seat, error, nullptr,
				0) != 0 &&
	    ReportVideoCallUser("/m/zubpage/orderSlaveOut", room, peer.toId, 0, error, nullptr,
				0) == 60102)
		ReportVideoCallUser("/m/zubpage/close", room, peer.toId, 0, error, nullptr, 0);
	UpdateLinkSeat(uid, 0, seat);
}

void CUserVoiceCall::OnLinkUserLeft(uint32_t uid)
{
	if (reports_off(link_mode_))
		return;
	const int32_t seat = LinkSeatTable::SeatOf(uid);
	std::string error;
	if (ReportVideoCallUser("/m/zubpage/close", chatRoomManager::get_instance().GetRoomId(),
				std::to_string(uid), 0, error, nullptr, 0) != 0)
		post_error_box(error);
	UpdateLinkSeat(uid, 1, seat);
}

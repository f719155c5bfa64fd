/* The room's traffic in the main window: chat lines and gift records queued by the IM
 * adaptor, laid out by the pump on its own pool thread, delivered once a second by the
 * chat timer with the thanks and welcomes the host switched on, and the host's own lines
 * sent on the work pool and echoed through the same pump. */
#include "mainframe.h"
#include "seams/room-panels-seam.h"

#include "chat-room-manager.h"
#include "toast.h"

#include <util/base.h>

#include <QEvent>
#include <QVariant>

#include <chrono>
#include <functional>

namespace
{

// Moves room traffic through two stages of queues. Arriving chat lines and gifts enter m_chatNews
// and m_giftNews under m_chatMutex; ChatPump takes them out, builds one HTML copy for the panel
// and, while a floating chat exists, another for that, and puts these into the render queues under
// m_renderMutex. on_chat_update swaps the render queues out and fills the widgets, where matching
// lines and gifts trigger automatic replies. Replies go out through SendChatTask and come back in
// at QueueChatNews as echoes. Nothing is laid out until on_show_chat_news has started the pump,
// and StopChatPump ends it.
const char *const kFollowText = "关注了主播";
// Compared as whole strings, so the leading space counts: " 来了" matches and "来了" does not.
const char *const kWelcomeTexts[] = {" 来了", " 又来捧场了"};
/* A backlog this long is worth an error line (at most one a second). */
constexpr size_t kBacklogWarning = 10000;

/* Keeps the main window's copy of the floating chat's width and font size current: the
 * pump cannot ask a window the interface thread may delete under it. */
class FloatChatWatcher : public QObject
{
      public:
	// As a child of the chat it watches, the watcher is deleted with it and needs no other owner.
	FloatChatWatcher(QObject *chat, std::function<void()> refresh)
	    : QObject(chat), refresh_(std::move(refresh))
	{
		chat->installEventFilter(this);
	}

	bool eventFilter(QObject *, QEvent *event) override
	{
		if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)
			refresh_();
		return false;
	}

      private:
	std::function<void()> refresh_;
};

bool HasAudienceSwitch(zub_data_t *settings, const char *object, const char *key)
{
	// Null settings or a missing group count as off.
	zub_data_t *group = settings ? zub_data_get_obj(settings, object) : nullptr;
	const bool on = group && zub_data_get_bool(group, key);
	zub_data_release(group);
	return on;
}

} // namespace

void CMainFrame::CacheFloatChatMetrics()
{
	RoomPanelsSeam &panels = RoomPanelsSeamSlot::Get();
	if (!m_floatChat) {
		m_floatChatAlive = false;
		return;
	}
	// The mark sits on the chat object, so repeated calls, such as one per timer tick, install a
	// single watcher, while a newly created chat gets its own.
	if (!m_floatChat->property("tavi-metrics-watched").toBool()) {
		m_floatChat->setProperty("tavi-metrics-watched", true);
		// The watcher belongs to the chat and not to this window, so the QPointer makes a late
		// resize event do nothing once the window is gone.
		QPointer<CMainFrame> window(this);
		new FloatChatWatcher(m_floatChat, [window]() {
			if (window)
				window->CacheFloatChatMetrics();
		});
		connect(m_floatChat, &QObject::destroyed, this,
			[this]() { m_floatChatAlive = false; });
	}
	m_floatChatWidth = panels.FloatChatViewWidth(m_floatChat);
	m_floatChatFontSize = panels.FloatFontSize(m_floatChat);
	m_floatChatAlive = true;
}

void CMainFrame::QueueChatNews(const Chat::IMMessage &message)
{
	{
		std::lock_guard<std::mutex> lock(m_chatMutex);
		m_chatNews.push_back(message);
	}
	m_chatWake.notify_one();
}

void CMainFrame::on_add_chat_news(Chat::IMMessage message)
{
	QueueChatNews(message);
}

void CMainFrame::on_gift_news(QString taviid, QString nick, QString product_id, QString text,
			      int buy_count, QString time_t, QString giftFilePath)
{
	const RoomPanelsSeam::GiftInfo info =
	    RoomPanelsSeamSlot::Get().FindGift(product_id.toStdString());
	const bool known = !info.name.empty();
	auto gift = std::make_unique<UsersInfosWgtChild::GiftData>();
	gift->taviid = taviid;
	gift->nick = nick;
	gift->product_id = product_id;
	gift->giftName = QString::fromStdString(info.name);
	gift->giftFilePath = giftFilePath;
	gift->text = text;
	gift->buy_count = buy_count;
	// A product that FindGift does not know is still queued, with an empty name and price 0.
	gift->unitPrice = known ? info.price : 0;
	gift->timeText = time_t;
	{
		std::lock_guard<std::mutex> lock(m_chatMutex);
		m_giftNews.push_back(std::move(gift));
	}
	m_chatWake.notify_one();
}

void CMainFrame::onNewGiftTray(std::shared_ptr<GiftTray> pGiftTray)
{
	if (m_giftTrayManager)
		RoomPanelsSeamSlot::Get().OnNewGiftTray(m_giftTrayManager, pGiftTray);
}

void CMainFrame::on_show_chat_news()
{
	CacheFloatChatMetrics();
	// The task loops until StopChatPump, so it occupies its pool thread for that long.
	m_pChatPumpThreadPtr->enqueue([this]() { ChatPump(); });
}

void CMainFrame::StopChatPump()
{
	{
		std::lock_guard<std::mutex> lock(m_chatMutex);
		// Set under the mutex the pump waits with: otherwise the flag could change between the
		// pump's check and its sleep, and the wake-up would be lost.
		m_chatPumpStop = true;
	}
	m_chatWake.notify_all();
}

void CMainFrame::ChatPump()
{
	RoomPanelsSeam &panels = RoomPanelsSeamSlot::Get();
	using Clock = std::chrono::steady_clock;
	// Starts one second back so that the first large backlog can be reported at once.
	Clock::time_point lastBacklogLine = Clock::now() - std::chrono::seconds(1);
	for (;;) {
		bool haveMessage = false, haveGift = false;
		Chat::IMMessage message;
		std::unique_ptr<UsersInfosWgtChild::GiftData> gift;
		size_t backlog = 0;
		{
			std::unique_lock<std::mutex> lock(m_chatMutex);
			// The condition is tested before sleeping, so entries left over from an earlier pass
			// need no new notification; a pass takes at most one message and one gift.
			m_chatWake.wait(lock, [this]() {
				return m_chatPumpStop || !m_chatNews.empty() || !m_giftNews.empty();
			});
			// Stopping wins over queued work: what is still in the queues is not laid out.
			if (m_chatPumpStop)
				return;
			if (!m_chatNews.empty()) {
				message = m_chatNews.front();
				m_chatNews.pop_front();
				haveMessage = !message.text.isEmpty();
				// Counted after the removal: with 10001 messages queued, 10000 remain and the
				// warning applies.
				backlog = m_chatNews.size();
			}
			if (!m_giftNews.empty()) {
				gift = std::move(m_giftNews.front());
				m_giftNews.pop_front();
				haveGift = true;
			}
		}

		if (haveMessage) {
			if (backlog >= kBacklogWarning &&
			    Clock::now() - lastBacklogLine >= std::chrono::seconds(1)) {
				lastBacklogLine = Clock::now();
				blog(LOG_ERROR, "im msg count: %d", (int)backlog);
			}
			// BuildMessageHtml writes into the message it is given, so each target gets its own
			// copy. Layout runs outside m_renderMutex, which is held just for the push, so a slow
			// layout does not hold up the timer's swap.
			Chat::IMMessage panel = message;
			panels.BuildMessageHtml(1, panel, 240, 10);
			if (!panel.html.isEmpty()) {
				std::lock_guard<std::mutex> lock(m_renderMutex);
				m_panelChats.push_back(panel);
			}
			if (m_floatChatAlive) {
				Chat::IMMessage floating = message;
				panels.BuildMessageHtml(2, floating, m_floatChatWidth,
							m_floatChatFontSize);
				if (!floating.html.isEmpty()) {
					std::lock_guard<std::mutex> lock(m_renderMutex);
					m_floatChats.push_back(floating);
				}
			}
		}

		if (haveGift) {
			UsersInfosWgtChild::GiftData panel = *gift;
			panels.BuildGiftHtml(panel, 10);
			{
				std::lock_guard<std::mutex> lock(m_renderMutex);
				m_panelGifts.push_back(panel);
			}
			if (m_floatChatAlive) {
				UsersInfosWgtChild::GiftData floating = *gift;
				panels.BuildGiftHtml(floating, m_floatChatFontSize);
				std::lock_guard<std::mutex> lock(m_renderMutex);
				m_floatGifts.push_back(floating);
			}
		}
	}
}

void CMainFrame::on_chat_update()
{
	RoomPanelsSeam &panels = RoomPanelsSeamSlot::Get();
	CacheFloatChatMetrics();

	/* Taken out under the lock, delivered after it: delivery may send thanks, which
	 * reaches the pump's queue, and a slot of a panel may run a nested event loop. */
	std::deque<Chat::IMMessage> panelChats, floatChats;
	std::deque<UsersInfosWgtChild::GiftData> panelGifts, floatGifts;
	{
		std::lock_guard<std::mutex> lock(m_renderMutex);
		// A queue is emptied only while its widget exists; otherwise its entries wait for a later
		// tick.
		if (m_chatWgt) {
			panelChats.swap(m_panelChats);
			panelGifts.swap(m_panelGifts);
		}
		if (m_floatChat) {
			floatChats.swap(m_floatChats);
			floatGifts.swap(m_floatGifts);
		}
	}

	if (m_chatWgt) {
		for (const Chat::IMMessage &message : panelChats)
			ShowRoomMessage(1, message);
		if (m_usersInfos)
			for (const UsersInfosWgtChild::GiftData &gift : panelGifts)
				panels.UsersAddGift(m_usersInfos, gift);
		if (!m_chatWgt->isHidden() && (!panelChats.empty() || !panelGifts.empty())) {
			panels.ChatScrollToBottom(m_chatWgt);
			if (m_usersInfos)
				panels.UsersScrollGiftsToBottom(m_usersInfos);
		}
	}

	if (m_floatChat) {
		for (const Chat::IMMessage &message : floatChats)
			ShowRoomMessage(2, message);
		for (const UsersInfosWgtChild::GiftData &gift : floatGifts) {
			// Tested again for each gift, because an earlier delivery may have run an event loop
			// in which the chat went away.
			if (!m_floatChat)
				break;
			panels.FloatAddGift(m_floatChat, gift);
			// Thanks are sent for the floating chat's copy of a gift alone, so a gift shown in
			// both places is thanked once.
			ThankForGift(gift);
		}
		if (m_floatChat && !m_floatChat->isHidden() &&
		    (!floatChats.empty() || !floatGifts.empty()))
			panels.FloatScrollToBottom(m_floatChat);
	}
}

void CMainFrame::ShowRoomMessage(int target, const Chat::IMMessage &message)
{
	RoomPanelsSeam &panels = RoomPanelsSeamSlot::Get();
	// The floating copy is just displayed. The automatic replies below belong to the panel's copy,
	// so a message shown in both places is not answered twice.
	if (target == 2) {
		if (m_floatChat)
			panels.FloatAppendMessage(m_floatChat, message);
		return;
	}
	if (!m_chatWgt)
		return;
	panels.ChatAppendMessage(m_chatWgt, message);

	zub_data_t *audience =
	    m_roomPromptSettings ? zub_data_get_obj(m_roomPromptSettings, "audience") : nullptr;
	if (!audience)
		return;
	zub_data_release(audience);

	const QString self = QString::fromStdString(chatRoomManager::get_instance().GetTaviid());
	// The host's own lines come back as echoes carrying its id, so the id test keeps the host from
	// thanking itself. The thanks text differs from kFollowText, so its echo starts no further
	// reply.
	if (HasAudienceSwitch(m_roomPromptSettings, "audience", "followClicked") &&
	    message.text == QString::fromUtf8(kFollowText) && message.taviid != self)
		on_send_chat_message(false,
				     QString::fromUtf8("感谢【%1】的关注。").arg(message.nick));
	if (HasAudienceSwitch(m_roomPromptSettings, "audience", "welcomeClicked"))
		for (const char *welcome : kWelcomeTexts)
			if (message.text == QString::fromUtf8(welcome)) {
				on_send_chat_message(
				    false, QString::fromUtf8("欢迎【%1】进入直播间。").arg(message.nick));
				break;
			}
}

void CMainFrame::ThankForGift(const UsersInfosWgtChild::GiftData &gift)
{
	zub_data_t *rules =
	    m_roomPromptSettings ? zub_data_get_obj(m_roomPromptSettings, "gift") : nullptr;
	if (!rules)
		return;
	const bool thanks = zub_data_get_bool(rules, "giftClicked");
	const long long threshold = zub_data_get_int(rules, "giftValue");
	zub_data_release(rules);
	const RoomPanelsSeam::GiftInfo info =
	    RoomPanelsSeamSlot::Get().FindGift(gift.product_id.toStdString());
	// The threshold is compared with the price of one gift, whatever the quantity: with giftValue
	// 10, a gift priced 10 is thanked, while three priced 5 are not.
	if (info.name.empty() || !thanks || info.price < threshold)
		return;
	on_send_chat_message(false, QString::fromUtf8("感谢【%1】赠送的【%2】")
					.arg(gift.nick, QString::fromStdString(info.name)));
}

void CMainFrame::on_send_chat_message(bool is_clean, QString msg)
{
	blog(300, "on_send_chat_message:%s", msg.toUtf8().constData());
	m_pWorkThreadPtr->enqueue([this, is_clean, msg]() { SendChatTask(is_clean, msg); });
}

void CMainFrame::SendChatTask(bool isClean, const QString &text)
{
	chatRoomManager &session = chatRoomManager::get_instance();
	std::string error;
	const int result = RoomPanelsSeamSlot::Get().SendRoomMsg(
	    session.GetSessionId(), session.GetRoomId(), text.toUtf8().toStdString(), error);
	if (result != 0) {
		// A failed send neither clears the inputs nor queues an echo, so the host's text stays for
		// another try. The toast is reached by a queued call because this runs on a pool thread.
		QString notice = QString::fromUtf8("发送消息失败");
		if (!error.empty())
			notice = QString("%1:%2").arg(notice, QString::fromStdString(error));
		QMetaObject::invokeMethod(&Toast::get_instance(), "Show", Qt::QueuedConnection,
					  Q_ARG(QString, notice));
		return;
	}
	// Automatic replies pass false, so they do not wipe a line the host is typing.
	if (isClean) {
		/* The window outlives its work pool, which the destructor joins first. */
		QMetaObject::invokeMethod(
		    this,
		    [this]() {
			    RoomPanelsSeam &panels = RoomPanelsSeamSlot::Get();
			    if (m_chatWgt)
				    panels.ChatCleanInputText(m_chatWgt);
			    if (m_floatChat)
				    panels.FloatCleanInputText(m_floatChat);
		    },
		    Qt::QueuedConnection);
	}
	Chat::IMMessage echo;
	echo.taviid = QString::fromStdString(session.GetTaviid());
	const char *nick = session.GetNickName();
	echo.nick = QString::fromUtf8(nick ? nick : "");
	echo.roomid = QString::fromStdString(session.GetRoomId());
	echo.type = "Message";
	echo.text = text;
	echo.style = "NORMAL_MSG";
	QueueChatNews(echo);
}

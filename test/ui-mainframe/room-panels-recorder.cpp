/* The recording room-panels seam of the room-message tests. */
#include "room-panels-recorder.h"
#include "mainframe-test.h"

// Answers the main window's panel calls with plain widgets and fixed values, and keeps what the
// calls were given. Rendering and sending write renders_, panelOrder_ and sent_ under mutex_,
// since they may run off the interface thread; the append, clean and click calls write public
// members without a lock. To hold a rendering midway, a test closes the gate on one text, waits
// until GateReached() is true, and then calls Open().
RoomPanelsRecorder::RoomPanelsRecorder() = default;
RoomPanelsRecorder::~RoomPanelsRecorder() = default;

void RoomPanelsRecorder::BuildMessageHtml(int target, Chat::IMMessage &message, int width,
					  int fontSize)
{
	// The record and the panel order are written ahead of the gate, so a held message already
	// shows in Renders() and PanelOrder() while its html is still unset.
	std::unique_lock<std::mutex> lock(mutex_);
	renders_.push_back({target, message.text, width, fontSize});
	if (target == 1)
		panelOrder_ << message.text;
	if (!gate_.isEmpty() && message.text == gate_) {
		gateReached_ = true;
		// wait() gives up mutex_ while it blocks, so Open() and the copying getters still work.
		// Only an empty gate_ ends it: a Close() on another text keeps this thread held.
		gateWake_.wait(lock, [this] { return gate_.isEmpty(); });
	}
	message.html = message.text == "<nohtml>" ? QString() : "html:" + message.text;
}

void RoomPanelsRecorder::BuildGiftHtml(UsersInfosWgtChild::GiftData &gift, int fontSize)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// A gift rendered at another size, such as the 18 of FloatFontSize(), gets its html but no
	// entry in the order.
	if (fontSize == 10)
		panelOrder_ << "gift:" + gift.product_id;
	gift.html = "gift:" + gift.product_id;
}

QWidget *RoomPanelsRecorder::CreateChatWgt(QWidget *parent)
{
	return new QWidget(parent);
}

QWidget *RoomPanelsRecorder::CreateSuspensionInteractiveDlg(QWidget *parent)
{
	return new QWidget(parent);
}

QWidget *RoomPanelsRecorder::CreateUsersInfosWgt(QWidget *parent)
{
	return new QWidget(parent);
}

QWidget *RoomPanelsRecorder::CreateLeftToolsBar(QWidget *parent)
{
	return new QWidget(parent);
}

void RoomPanelsRecorder::LeftToolsBarHeadClicked(QWidget *)
{
	headClicks++;
}

void RoomPanelsRecorder::ChatAppendMessage(QWidget *, const Chat::IMMessage &message)
{
	chatRows << message.text;
}

void RoomPanelsRecorder::ChatCleanInputText(QWidget *)
{
	chatCleans++;
}

void RoomPanelsRecorder::FloatAppendMessage(QWidget *, const Chat::IMMessage &message)
{
	floatRows << message.text;
}

void RoomPanelsRecorder::FloatAddGift(QWidget *, const UsersInfosWgtChild::GiftData &gift)
{
	floatGifts.push_back(gift);
}

void RoomPanelsRecorder::FloatCleanInputText(QWidget *)
{
	floatCleans++;
}

void RoomPanelsRecorder::FloatSetStarNum(QWidget *, const QString &text)
{
	starNum = text;
}

int RoomPanelsRecorder::FloatChatViewWidth(QWidget *)
{
	return 320;
}

int RoomPanelsRecorder::FloatFontSize(QWidget *)
{
	return 18;
}

void RoomPanelsRecorder::UsersAddGift(QWidget *, const UsersInfosWgtChild::GiftData &gift)
{
	panelGifts.push_back(gift);
}

RoomPanelsSeam::GiftInfo RoomPanelsRecorder::FindGift(const std::string &productId)
{
	static const std::map<std::string, GiftInfo> catalogue = {
	    {"rose", {"玫瑰", "", 10}},
	    {"car", {"跑车", "", 100}},
	};
	// An id outside the catalogue gives a default-constructed GiftInfo, not an error.
	const auto found = catalogue.find(productId);
	return found == catalogue.end() ? GiftInfo() : found->second;
}

int RoomPanelsRecorder::SendRoomMsg(const std::string &, const std::string &,
				    const std::string &text, std::string &error)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Recorded before the outcome is decided, so Sent() also lists the sends that fail. On success
	// error is left untouched.
	sent_ << QString::fromStdString(text);
	if (!fail_)
		return 0;
	error = failText_;
	return 1;
}

void RoomPanelsRecorder::Close(const QString &gate)
{
	std::lock_guard<std::mutex> lock(mutex_);
	gate_ = gate;
	// Forgets an earlier hold, which Open() leaves marked as reached.
	gateReached_ = false;
}

bool RoomPanelsRecorder::GateReached()
{
	std::lock_guard<std::mutex> lock(mutex_);
	return gateReached_;
}

void RoomPanelsRecorder::Open()
{
	{
		// The lock ends before the notify, so the woken thread can take mutex_ at once.
		std::lock_guard<std::mutex> lock(mutex_);
		gate_.clear();
	}
	gateWake_.notify_all();
}

std::vector<RoomPanelsRecorder::Render> RoomPanelsRecorder::Renders()
{
	std::lock_guard<std::mutex> lock(mutex_);
	return renders_;
}

QStringList RoomPanelsRecorder::PanelOrder()
{
	std::lock_guard<std::mutex> lock(mutex_);
	return panelOrder_;
}

QStringList RoomPanelsRecorder::Sent()
{
	std::lock_guard<std::mutex> lock(mutex_);
	return sent_;
}

void RoomPanelsRecorder::Fail(const std::string &error)
{
	std::lock_guard<std::mutex> lock(mutex_);
	fail_ = true;
	failText_ = error;
}

void RoomPanelsRecorder::Succeed()
{
	std::lock_guard<std::mutex> lock(mutex_);
	fail_ = false;
}

void RoomPanelsRecorder::Clear()
{
	{
		// The gate, the failure mode and starNum keep their state across a Clear().
		std::lock_guard<std::mutex> lock(mutex_);
		renders_.clear();
		panelOrder_.clear();
		sent_.clear();
	}
	chatRows.clear();
	floatRows.clear();
	panelGifts.clear();
	floatGifts.clear();
	chatCleans = floatCleans = headClicks = 0;
}

bool DeliveredToChat(CMainFrame *window, RoomPanelsRecorder &panels, const QString &text)
{
	// Each round delivers by hand and then looks for a row equal to the whole text; a row that
	// merely contains it does not count.
	return mainframetest::WaitFor(
	    [&] {
		    window->on_chat_update();
		    return panels.chatRows.contains(text);
	    },
	    15000);
}

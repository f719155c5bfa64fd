/* TaviMediaLinkAdaptor: the object, its receiver, and the units parsed at once on the IM
 * client's worker (chat lines, kick, suspend tips, actions, warning window, likes,
 * version, games queue).  The link list and the gifts are in their own files. */
#include "tavi-media-link-adaptor.h"

#include "im-json-read.h"
#include "picture-files.h"
#include "pk-im-records.h"

#include <util/base.h>

#include <QString>

#include <cjson/cJSON.h>

#include <cmath>

// Turns parsed JSON units into plain value structs and hands them to a receiver object by slot
// name through Invoke. Each parser checks that its unit is present, copies the members it finds
// into a local struct and then makes the call. Chat lines are delivered directly on the calling
// thread, the other units here as queued calls, which is why the constructor registers the struct
// types with Qt. Work that should wait goes through a task queue with limits per kind of task. The
// receiver pointer is shared between threads under a mutex.
Q_DECLARE_METATYPE(SysVideVede)

using namespace im_json;

TaviMediaLinkAdaptor::TaviMediaLinkAdaptor()
{
	// Queued calls copy their arguments by registered type name, so these names have to match the
	// types written in the Q_ARG calls.
	qRegisterMetaType<SuspendTips>("SuspendTips");
	qRegisterMetaType<WarningWindow>("WarningWindow");
	qRegisterMetaType<SysVideVede>("SysVideVede");
	qRegisterMetaType<Ws_Kick>("Ws_Kick");
	qRegisterMetaType<GiftTray>("GiftTray");
	qRegisterMetaType<VideoLink>("VideoLink");
	qRegisterMetaType<Chat::IMMessage>("Chat::IMMessage");
	qRegisterMetaType<std::shared_ptr<GiftTray>>("std::shared_ptr<GiftTray>");
	// Indexed by task kind, so every kind needs an index below 3. The entry not filled in below
	// keeps its default limits.
	std::vector<AdaptorTaskQueue::Bound> bounds(3);
	bounds[kGiftNewsTask].kept = kGiftNewsKept;
	bounds[kBannerTask].kept = kBannersKept;
	bounds[kBannerTask].maxWaitMs = kBannerMaxWaitMs;
	m_queue = std::make_unique<AdaptorTaskQueue>(std::move(bounds));
}

TaviMediaLinkAdaptor::~TaviMediaLinkAdaptor()
{
	// Done in the destructor body so that the queue goes while every other member still exists,
	// whatever order the members are declared in.
	m_queue.reset();
}

void TaviMediaLinkAdaptor::Enqueue(TaskKind kind, std::function<void()> task, int weight)
{
	m_queue->Push(kind, std::move(task), weight);
}

void TaviMediaLinkAdaptor::DropQueuedTasks()
{
	m_queue->DropWaiting();
}

// Counts the running task along with the waiting ones: three waiting and one running give 4. The
// figure is only a snapshot.
size_t TaviMediaLinkAdaptor::PendingTasks()
{
	return m_queue->Waiting() + (m_queue->Busy() ? 1 : 0);
}

void TaviMediaLinkAdaptor::SetReceiver(QObject *receiver)
{
	std::lock_guard<std::mutex> lock(m_receiverMutex);
	m_receiver = receiver;
}

void TaviMediaLinkAdaptor::SetGiftTrayEnabled(bool enabled)
{
	m_giftTrayEnabled = enabled;
}

// Takes the mutex SetReceiver uses, so a caller sees either the old or the new pointer. The lock
// ends on return and does not cover what the caller then does with the object.
QObject *TaviMediaLinkAdaptor::Receiver()
{
	std::lock_guard<std::mutex> lock(m_receiverMutex);
	return m_receiver.data();
}

/* The adaptor's readers write std::string; the chat line holds QString. */
static void QText(const cJSON *data, const char *key, QString &out)
{
	std::string text;
	// When the read fails, out is left untouched, so a default or an earlier value survives.
	if (Text(data, key, text))
		out = QString::fromStdString(text);
}

static void ReadMessageData(const cJSON *data, Chat::IMMessage &message)
{
	QText(data, "text", message.text);
	Int(data, "charm_v", message.charm);
	Int(data, "fortune_v", message.fortune);
	QText(data, "style", message.style);
	Flag(data, "is_sys_msg", message.is_sys_msg);
	Flag(data, "is_show_colon", message.is_show_colon);
	QText(data, "text_color", message.text_color);
	QText(data, "new_nick_color", message.nick_color);
	Int(data, "richLevel", message.rich_level);
}

// Builds one chat line from the sender's details and, depending on the type, the members of json.
// A type not handled below is still delivered, with only the sender, room and type filled in.
void TaviMediaLinkAdaptor::ParseChatMessage(const std::string &type, const std::string &taviid,
					    const std::string &nick, const std::string &roomid,
					    const cJSON *json)
{
	if (!json)
		return;
	Chat::IMMessage message;
	message.taviid = QString::fromStdString(taviid);
	message.nick = QString::fromStdString(nick);
	message.roomid = QString::fromStdString(roomid);
	message.type = QString::fromStdString(type);

	if (type == "Message") {
		ReadMessageData(json, message);
	} else if (type == "Message-PAY_MSG") {
		// A paid message is shown as an ordinary one. All its units are merged into this single
		// line: a gift unit with buyCount 3 and a text unit give one line with the text, the gift
		// and the count 3. If two units set the same member, the later one wins.
		message.type = "Message";
		const cJSON *unit = nullptr;
		cJSON_ArrayForEach(unit, json)
		{
			std::string unitType;
			if (!Text(unit, "type", unitType))
				continue;
			if (unitType == "GiftV3") {
				const cJSON *gift = At(unit, "GiftV3.giftV3");
				if (!gift)
					continue;
				std::string productId;
				Text(gift, "productId", productId);
				message.gift_id = QString::fromStdString(productId);
				message.gift_name =
				    QString::fromStdString(GiftCatalogueName(productId));
				std::string image = FetchGiftImage(productId);
				if (!image.empty()) {
					message.gift_image_url = QString::fromStdString(image);
					/* Made here, off the interface thread, which then
					 * only finds it. */
					ShownPictureFile(image, kChatGiftPictureSide,
							 kChatGiftPictureSide);
				}
				Int(gift, "buyCount", message.gift_count);
			} else if (unitType == "Message") {
				ReadMessageData(At(unit, "Msg.Message.data"), message);
			}
		}
	} else if (type == "EnterRoom") {
		// This type names its members differently: "charm_lv", "fortune_lv" and "color" instead of
		// "charm_v", "fortune_v" and "text_color".
		QText(json, "text", message.text);
		Int(json, "charm_lv", message.charm);
		Int(json, "fortune_lv", message.fortune);
		QText(json, "color", message.text_color);
		Int(json, "richLevel", message.rich_level);
	}
	// A direct call: the slot runs on this thread and finishes before the method returns.
	Invoke(Qt::DirectConnection, "on_add_chat_news", Q_ARG(Chat::IMMessage, message));
}

void TaviMediaLinkAdaptor::ParseKick(const cJSON *root)
{
	if (!root)
		return;
	Ws_Kick kick;
	Text(root, "taviid", kick.taviid);
	Int(root, "role", kick.role);
	Text(root, "kickText", kick.kickText);
	Text(root, "kickUrl", kick.kickUrl);
	Text(root, "title", kick.title);
	Text(root, "roomid", kick.roomid);
	Int(root, "percent", kick.percent);
	Float(root, "ratio", kick.ratio);
	Invoke(Qt::QueuedConnection, "on_kick", Q_ARG(Ws_Kick, kick));
}

/* A member that is an object, or a text holding one; owned tells whether the caller frees
 * the parsed copy. */
static const cJSON *ObjectOrText(const cJSON *value, cJSON *&owned)
{
	owned = nullptr;
	if (cJSON_IsObject(value))
		return value;
	if (cJSON_IsString(value) && value->valuestring) {
		// The caller must free owned even when the result is null: a text such as "[1]" parses to
		// an array, which is refused here but still allocated. A returned object may lie inside
		// owned, so it must not be used after that.
		owned = cJSON_Parse(value->valuestring);
		if (cJSON_IsObject(owned))
			return owned;
	}
	return nullptr;
}

// Unwraps nested JSON: value is a text holding a document, its "m" holds "prm", and that holds
// "event_param"; the last two may be objects or texts. The result is true only if "event_param"
// was reached. On false, action may already hold the outer members: ParseSuspendTips keeps such a
// partial action, ParseWarningWindow drops the whole window.
bool TaviMediaLinkAdaptor::ParseGotoAction(const cJSON *value, GotoAction &action)
{
	if (!cJSON_IsString(value) || !value->valuestring)
		return false;
	// Malformed text gives a null document. The cJSON lookups and deletes accept null, so that
	// case runs through to the common clean-up and returns false.
	cJSON *doc = cJSON_Parse(value->valuestring);
	cJSON *prmOwned = nullptr, *paramOwned = nullptr;
	bool read = false;
	const cJSON *m = cJSON_GetObjectItemCaseSensitive(doc, "m");
	if (cJSON_IsObject(m)) {
		Text(m, "a_id", action.a_id);
		Text(m, "t", action.t);
		Text(m, "a", action.a);
		const cJSON *prm = ObjectOrText(cJSON_GetObjectItemCaseSensitive(m, "prm"),
						prmOwned);
		if (prm) {
			Text(prm, "event", action.event);
			const cJSON *param = ObjectOrText(
			    cJSON_GetObjectItemCaseSensitive(prm, "event_param"), paramOwned);
			if (param) {
				Text(param, "url", action.url);
				int percent = 0;
				// Read as an integer first and then converted, so 75 is stored as 75.0; if the
				// member can't be read, the field keeps its earlier value.
				if (Int(param, "percentOfScreen", percent))
					action.percentOfScreen = static_cast<float>(percent);
				Float(param, "ratio", action.ratio);
				Int(param, "isCanback", action.isCanback);
				Int(param, "hasClose", action.hasClose);
				Int(param, "istransparent", action.istransparent);
				read = true;
			}
		}
	}
	// Freed only after the last read, because prm and param may point into these trees. The texts
	// in action are copies and stay valid.
	cJSON_Delete(paramOwned);
	cJSON_Delete(prmOwned);
	cJSON_Delete(doc);
	return read;
}

void TaviMediaLinkAdaptor::ParseSuspendTips(const cJSON *unit)
{
	const cJSON *data = At(unit, "SuspendTips.data");
	if (!data)
		return;
	SuspendTips tips;
	Int(data, "isRed", tips.isRed);
	const cJSON *item = nullptr;
	const cJSON *items = cJSON_GetObjectItemCaseSensitive(data, "items");
	// The loop macro would also walk the members of an object, so anything but an array is turned
	// into null, which gives no rounds. The tips are then still sent, with an empty list.
	if (!cJSON_IsArray(items))
		items = nullptr;
	cJSON_ArrayForEach(item, items)
	{
		if (!cJSON_IsObject(item))
			continue;
		SuspendTipItem tip;
		Text(item, "id", tip.id);
		Text(item, "title", tip.title);
		Text(item, "desc", tip.desc);
		ParseGotoAction(cJSON_GetObjectItemCaseSensitive(item, "action"), tip.action);
		tips.items.push_back(tip);
	}
	Invoke(Qt::QueuedConnection, "on_suspendTips", Q_ARG(SuspendTips, tips));
}

void TaviMediaLinkAdaptor::ParseWarningWindow(const cJSON *unit)
{
	const cJSON *data = At(unit, "Set.WarningWindow.data");
	const cJSON *action = cJSON_GetObjectItemCaseSensitive(data, "action");
	WarningWindow window;
	// A warning window without a complete action is not shown at all.
	if (!action || !ParseGotoAction(action, window.action))
		return;
	Flag(data, "allow_close", window.allow_close);
	Int(data, "percent", window.percent);
	Float(data, "ratio", window.ratio);
	Int(data, "newPercent", window.newPercent);
	Invoke(Qt::QueuedConnection, "on_warning_notice", Q_ARG(WarningWindow, window));
}

// Shortens a count to two decimals by cutting, not rounding. 9999 stays "9999", 12345 becomes
// "1.23万", 99999999 becomes "9999.99万" and 123456789 becomes "1.23亿". Each decimal is taken as a
// separate digit, so zeros are kept: 10000 gives "1.00万". A negative number takes the first branch
// and is printed in full.
std::string FormatThumbs(long long n)
{
	QString text;
	if (n < 10000)
		text = QString("%1").arg(n);
	else if (n < 100000000)
		text = QString("%1.%2%3%4")
			   .arg(n / 10000)
			   .arg(n % 10000 / 1000)
			   .arg(n % 1000 / 100)
			   .arg(QString::fromUtf8("万"));
	else
		text = QString("%1.%2%3%4")
			   .arg(n / 100000000)
			   .arg(n % 100000000 / 10000000)
			   .arg(n % 10000000 / 1000000)
			   .arg(QString::fromUtf8("亿"));
	return text.toStdString();
}

void TaviMediaLinkAdaptor::ParseThumbs(const cJSON *unit)
{
	const cJSON *thumbs = At(At(unit, "Pay.Thumbs.data"), "thumbs");
	// A count sent as text, or missing, leaves the shown number as it is.
	if (!cJSON_IsNumber(thumbs))
		return;
	QString text = QString::fromStdString(
	    FormatThumbs(static_cast<long long>(std::trunc(thumbs->valuedouble))));
	Invoke(Qt::QueuedConnection, "on_thumbs_update", Q_ARG(QString, text));
}

void TaviMediaLinkAdaptor::ParseVersion(const cJSON *unit)
{
	int version = 0;
	// A missing version sends nothing, so the receiver never gets the initial 0 in its place.
	if (!Int(At(unit, "Set.Version.data"), "profile_v", version))
		return;
	Invoke(Qt::QueuedConnection, "on_version_update", Q_ARG(int, version));
}

// The unit's presence is the whole message; none of its content is read.
void TaviMediaLinkAdaptor::OnGamesRefreshQueue(const cJSON *unit)
{
	if (!unit)
		return;
	Invoke(Qt::QueuedConnection, "gammes_refesh_queue");
}

void TaviMediaLinkAdaptor::ParseGangUpNoticeToStar(const cJSON *unit)
{
	const cJSON *notice = At(unit, "GangUpNoticeToStar.gangUpNoticeToStar");
	std::string taviid, nick;
	int type = 0;
	// All three members are required, even though the refusal below passes none of them on.
	if (!Text(notice, "taviid", taviid) || !Text(notice, "nick", nick) ||
	    !Int(notice, "type", type))
		return;
	/* Both open modal dialogs: they run on the receiver's (interface) thread, and the IM
	 * worker goes on without waiting for the host's answer. */
	if (type != 0)
		Invoke(Qt::QueuedConnection, "games_user_team",
				Q_ARG(QString, QString::fromStdString(taviid)),
				Q_ARG(QString, QString::fromStdString(nick)));
	else
		Invoke(Qt::QueuedConnection, "games_user_refuse");
}

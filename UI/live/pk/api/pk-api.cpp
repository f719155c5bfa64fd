/* PKApi's construction and its queued web requests. */
#include "pk-api.h"

#include "chat-room-manager.h"
#include "pk-pictures.h"
#include "pk-records-reader.h"
#include "pk-request.h"

#include "util/base.h"

#include <QDebug>
#include <QMetaType>

namespace
{

/* The level of the live-service client's request results. */
constexpr int kLogRequest = 250;

// Form fields are texts, so numbers go through here: Num(-1) gives "-1".
std::string Num(int value)
{
	return std::to_string(value);
}

// A null name means the request writes no result line, which is how callers with frequent or
// unimportant results stay out of the log.
void LogResult(const char *name, int retCode, const std::string &errorDesc)
{
	if (name)
		blog(kLogRequest, "%s, %d, %s", name, retCode, errorDesc.c_str());
}

/* The seven fields of a battle answer (Confirm, and Apply unless it is a rematch). */
std::string AnswerBody(const std::string &frTaviid, const std::string &frRoomid,
		       const std::string &toTaviid, const std::string &toRoomid, int pkType,
		       int type, int playAgain)
{
	// The "fr" fields carry the own account and room and the "to" fields the other host's, also
	// when the answer is to an invitation that the other host sent.
	return PK::FormBody({{"frTaviid", frTaviid},
			     {"frRoomid", frRoomid},
			     {"toTaviid", toTaviid},
			     {"toRoomid", toRoomid},
			     {"pkType", Num(pkType)},
			     {"type", Num(type)},
			     {"playAgain", Num(playAgain)}});
}

} // namespace

PKApi::PKApi()
{
	// A queued connection finds a parameter's type by the name written in the signal's
	// declaration, so the text given here must match that spelling exactly. That is why
	// std::string is registered as "string", the alias the signals use; a renamed record needs its
	// text changed too.
	qRegisterMetaType<PK::API::PK_Config::Data>("PK::API::PK_Config::Data");
	qRegisterMetaType<std::string>("string");
	qRegisterMetaType<ServiceAnswer>("ServiceAnswer");
	qRegisterMetaType<PK_Wait_BtnList>("PK_Wait_BtnList");
	qRegisterMetaType<PK_SearchList>("PK_SearchList");
	qRegisterMetaType<PK_RoundPkInfo>("PK_RoundPkInfo");
	qRegisterMetaType<PK_CardV2>("PK_CardV2");
	qRegisterMetaType<PkActivityData>("PkActivityData");
	qRegisterMetaType<StarPkMatchSuccessData>("StarPkMatchSuccessData");
	qRegisterMetaType<PK::IM_MSG::StarPkArenaLink_Apply::MainStruct>(
	    "PK::IM_MSG::StarPkArenaLink_Apply::MainStruct");
	qRegisterMetaType<PK::IM_MSG::StarPkLinkSuccess::MainStruct>(
	    "PK::IM_MSG::StarPkLinkSuccess::MainStruct");
	qRegisterMetaType<PK::IM_MSG::StarPkLink_Stop::MainStruct>(
	    "PK::IM_MSG::StarPkLink_Stop::MainStruct");
	qRegisterMetaType<PK::IM_MSG::RoundPkInfo::MainStruct>(
	    "PK::IM_MSG::RoundPkInfo::MainStruct");
	qRegisterMetaType<PK::IM_MSG::StarPkArenaLink_PlayAgain::MainStruct>(
	    "PK::IM_MSG::StarPkArenaLink_PlayAgain::MainStruct");
	// One worker is what keeps requests and queued message parses in a single order; with more, a
	// Cancel could overtake the Apply queued before it.
	pool_ = std::make_unique<ThreadPool>(1);
	// Set after the pool exists, yet before a task can read it, because nothing is queued until
	// the constructor has returned. Tasks read it without a lock, so it must not change later.
	api_base_ = PK::BattleApiBase();
}

PKApi::~PKApi()
{
	/* Queued tasks still run and emit: the worker must be gone before the object is. */
	pool_.reset();
}

// Called inside tasks, not when they are queued: if the room changes while a request waits its
// turn, the request is sent with the new room.
PKApi::Own PKApi::ReadOwn()
{
	chatRoomManager &session = Singleton<chatRoomManager>::get_instance();
	return {session.GetTaviid(), session.GetRoomId()};
}

// The one way onto the pool, shared by web requests and queued message parses, so a slow task of
// either kind delays both.
void PKApi::Queue(std::function<void()> task)
{
	pool_->enqueue(std::move(task));
}

// path serves twice, as the address below api_base_ and as the url of the result signal. taviid is
// not sent; it is handed back in the signal so that a receiver can tell whom the result concerns,
// and requests without such a person pass an empty text.
void PKApi::RunPlainRequest(const char *path, int request_id, const string &taviid,
			    const string &body, const char *log_name)
{
	PK::BattleReply reply = PK::PostBattleForm(api_base_, path, body);
	// Only the code and the text are needed from here on, so the JSON tree is released before
	// receivers run; a directly connected one runs inside the emit.
	reply.root.reset();
	LogResult(log_name, reply.retCode, reply.errorDesc);
	emit onPKRequestResult(path, request_id, taviid, reply.retCode, reply.errorDesc);
}

void PKApi::Setting(int type)
{
	Queue([this, type] {
		RunPlainRequest("/zub/arena/setting", kSetting, ReadOwn().taviid,
				PK::FormBody({{"type", Num(type)}}), nullptr);
	});
}

void PKApi::SearchList(int pkType, string keyword)
{
	Queue([this, pkType, keyword] {
		PK::BattleReply reply = PK::PostBattleForm(
		    api_base_, "/zub/arena/searchList",
		    PK::FormBody({{"pkType", Num(pkType)}, {"keyword", keyword}}));
		PK_SearchList list;
		// For any other code the list goes out empty, so receivers must look at retCode before
		// they take an empty list for a search without hits.
		if (reply.retCode == 0)
			PK::ReadSearchList(PK::Json::Member(reply.root.get(), "data"), list);
		reply.root.reset();
		LogResult("PKApi::SearchList", reply.retCode, reply.errorDesc);
		emit onPKSearchListResult(list, reply.retCode, reply.errorDesc);
	});
}

void PKApi::Confirm(string toTaviid, string toRoomid, int pkType, int type, int playAgain)
{
	// The capture copies the texts and the numbers along with the this pointer, so the task does
	// not depend on the caller's variables.
	Queue([=] {
		Own own = ReadOwn();
		RunPlainRequest(
		    "/zub/arena/confirm", kConfirm, toTaviid,
		    AnswerBody(own.taviid, own.roomid, toTaviid, toRoomid, pkType, type, playAgain),
		    "PKApi::Confirm");
	});
}

void PKApi::Apply(string toTaviid, string toRoomid, int pkType, int type, int playAgain)
{
	Queue([=] {
		Own own = ReadOwn();
		std::string body;
		// Exactly 1 marks a rematch, whose body has six fields: "type" is left out while "pkType"
		// is still sent. Any other value, 0 for example, takes the seven-field body and sends
		// playAgain as given.
		if (playAgain == 1) {
			qDebug() << "PlayAgain: frTaviid(" << own.taviid.c_str() << ") frRoomid("
				 << own.roomid.c_str() << ") toTaviid(" << toTaviid.c_str()
				 << ") toRoomid" << toRoomid.c_str();
			body = PK::FormBody({{"frTaviid", own.taviid},
					     {"frRoomid", own.roomid},
					     {"toTaviid", toTaviid},
					     {"toRoomid", toRoomid},
					     {"pkType", Num(pkType)},
					     {"playAgain", Num(1)}});
		} else {
			body = AnswerBody(own.taviid, own.roomid, toTaviid, toRoomid, pkType, type,
					  playAgain);
		}
		RunPlainRequest("/zub/arena/apply", kApply, toTaviid, body, "PKApi::Apply");
	});
}

void PKApi::ThumbApplyV2()
{
	Queue([this] {
		string room = ReadOwn().roomid;
		PK::BattleReply reply = PK::PostBattleForm(api_base_, "/zub/arena/thumbApplyV2",
							   PK::FormBody({{"roomid", room}}));
		// With a parsed reply the service's "em" replaces the error text even when "ec" is 0, so a
		// successful request can carry a message here. Without one, the text set by PostBattleForm
		// stays.
		if (reply.root) {
			PK_ApiResult result;
			PK::ReadApiResult(reply.root.get(), result);
			reply.errorDesc = result.em;
			reply.answer.em = result.em;
		}
		// The taviid argument carries the room id for this request. The plain result is emitted
		// before the detailed answer, and both come from the same reply, so a receiver of both
		// signals gets two calls per request.
		emit onPKRequestResult("/zub/arena/thumbApplyV2", kThumbApplyV2, room,
				       reply.retCode, reply.errorDesc);
		emit onPKRequestAnswer(kThumbApplyV2, reply.answer);
	});
}

void PKApi::CardV2(string remoteid, int iscache)
{
	Queue([this, remoteid, iscache] {
		PK::BattleReply reply =
		    PK::PostBattleForm(api_base_, "/zub/user/cardV2",
				       PK::FormBody({{"remoteid", remoteid},
						     {"roomid", ReadOwn().roomid},
						     {"iscache", Num(iscache)}}));
		PK_CardV2 card;
		// On failure the card keeps its default values and is still emitted, so retCode alone
		// tells whether it describes a user.
		if (reply.retCode == 0)
			PK::ReadCardV2(PK::Json::Member(reply.root.get(), "data"), card);
		reply.root.reset();
		emit onPKCardV2Result(card, reply.retCode, reply.errorDesc);
	});
}

void PKApi::WaitList(int pkType, int pushMode)
{
	Queue([this, pkType, pushMode] {
		PK::BattleReply reply = PK::PostBattleForm(
		    api_base_, "/zub/arena/waitList",
		    PK::FormBody({{"pkType", Num(pkType)}, {"pushMode", Num(pushMode)}}));
		PK_Wait_BtnList list;
		if (reply.retCode == 0)
			PK::ReadWaitList(PK::Json::Member(reply.root.get(), "data"), list);
		reply.root.reset();
		LogResult("PKApi::WaitList", reply.retCode, reply.errorDesc);
		emit onPKWaitListResult(list, reply.retCode, reply.errorDesc);
	});
}

// Sends the fields of AnswerBody without "type", and therefore builds its own form.
void PKApi::RequestRefuse(string toTaviid, string toRoomid, int pkType, int playAgain)
{
	Queue([=] {
		Own own = ReadOwn();
		RunPlainRequest("/zub/arena/refuse", kRefuse, toTaviid,
				PK::FormBody({{"frTaviid", own.taviid},
					      {"frRoomid", own.roomid},
					      {"toTaviid", toTaviid},
					      {"toRoomid", toRoomid},
					      {"pkType", Num(pkType)},
					      {"playAgain", Num(playAgain)}}),
				"PKApi::RequestRefuse");
	});
}

void PKApi::GetRoundPkInfo()
{
	Queue([this] {
		PK::BattleReply reply =
		    PK::PostBattleForm(api_base_, "/zub/arena/getRoundPkInfo",
				       PK::FormBody({{"roomid", ReadOwn().roomid}}));
		PK_RoundPkInfo info;
		// The reader gets the whole reply here, not its "data" member as in the other record
		// requests, so it has to find its way down from the root.
		if (reply.retCode == 0)
			PK::ReadRoundPkInfo(reply.root.get(), info);
		reply.root.reset();
		emit onPKRoundInfoResult(info, reply.retCode, reply.errorDesc);
	});
}

void PKApi::Quit(int reason, int error_code, int pkType)
{
	Queue([this, reason, error_code, pkType] {
		Own own = ReadOwn();
		// The own account fills "remoteid" and is also the taviid of the result signal, unlike
		// Cancel, which reports the other host's.
		RunPlainRequest("/zub/arena/quit", kQuit, own.taviid,
				PK::FormBody({{"remoteid", own.taviid},
					      {"roomid", own.roomid},
					      {"reason", Num(reason)},
					      {"error_code", Num(error_code)},
					      {"pkType", Num(pkType)}}),
				"PKApi::Quit");
	});
}

void PKApi::Cancel(string toTaviid, string toRoomid, int pkType)
{
	Queue([=] {
		Own own = ReadOwn();
		RunPlainRequest("/zub/arena/cancel", kCancel, toTaviid,
				PK::FormBody({{"frTaviid", own.taviid},
					      {"frRoomid", own.roomid},
					      {"toTaviid", toTaviid},
					      {"toRoomid", toRoomid},
					      {"pkType", Num(pkType)}}),
				"PKApi::Cancel");
	});
}

void PKApi::SetUserPkBtnStatus(int pkType, int subType)
{
	Queue([this, pkType, subType] {
		RunPlainRequest("/zub/arena/setUserPkBtnStatus", kSetUserPkBtnStatus, "",
				PK::FormBody({{"pkType", Num(pkType)}, {"subType", Num(subType)}}),
				nullptr);
	});
}

void PKApi::CreateDynamicKey()
{
	Queue([this] {
		/* "iscache=0": the push controller asks when its key no longer serves. */
		PK::BattleReply reply = PK::PostBattleForm(
		    api_base_, "/zub/live/createDynamicKey",
		    PK::FormBody({{"roomid", ReadOwn().roomid}, {"iscache", Num(0)}}));
		std::string key;
		// The key stays empty when "ec" is not 0, and the signal is sent in either case so that
		// the waiting side gets an answer.
		if (reply.retCode == 0)
			PK::Json::ReadText(PK::Json::Member(reply.root.get(), "data"),
					   "dynamic_key", key);
		reply.root.reset();
		blog(LOG_DEBUG, "signal_dynamic_key: %d, %s", reply.retCode,
		     reply.errorDesc.c_str());
		emit signal_dynamic_key(key, reply.retCode, reply.errorDesc);
	});
}

void PKApi::PKConfig()
{
	Queue([this] {
		PK::BattleReply reply = PK::PostBattleForm(
		    api_base_, "/zub/arena/config", PK::FormBody({{"roomid", ReadOwn().roomid}}));
		PK::API::PK_Config::Data config;
		if (reply.retCode == 0) {
			const cJSON *data = PK::Json::Member(reply.root.get(), "data");
			// A reply with "ec" 0 but no "data" has no configuration to show, so it is turned into
			// a failure: receivers get -1 with a default record, and errorDesc stays as the
			// request left it.
			if (data)
				PK::ReadPkConfig(data, config, PK::FetchConfigPicture);
			else
				reply.retCode = -1;
		}
		reply.root.reset();
		emit onPKConfigResult(config, reply.retCode, reply.errorDesc);
	});
}

void PKApi::RandomApply(int pkType, string src)
{
	Queue([this, pkType, src] {
		// No person is involved yet, so the result carries an empty taviid and is told apart by
		// its request id.
		RunPlainRequest(
		    "/zub/arena/randomApply", kRandomApply, "",
		    PK::FormBody(
			{{"roomid", ReadOwn().roomid}, {"pkType", Num(pkType)}, {"src", src}}),
		    "PKApi::RandomApply");
	});
}

void PKApi::RandomCancel(int pkType, int reason)
{
	Queue([this, pkType, reason] {
		RunPlainRequest("/zub/arena/randomCancel", kRandomCancel, "",
				PK::FormBody({{"pkType", Num(pkType)}, {"reason", Num(reason)}}),
				"PKApi::RandomCancel");
	});
}

void PKApi::TodayRefuse(string taviid, int isReject)
{
	Queue([this, taviid, isReject] {
		RunPlainRequest("/zub/arena/todayRefuse", kTodayRefuse, taviid,
				PK::FormBody({{"taviid", taviid}, {"isReject", Num(isReject)}}),
				"PKApi::TodayRefuse");
	});
}

void PKApi::UpdateHeartbeat(int pkType)
{
	Queue([this, pkType] {
		// The room is read on each run, so a heartbeat follows a room change, and the null name
		// keeps these repeated results out of the log.
		RunPlainRequest(
		    "/zub/arena/updateHeartbeat", kUpdateHeartbeat, "",
		    PK::FormBody({{"roomid", ReadOwn().roomid}, {"pkType", Num(pkType)}}), nullptr);
	});
}

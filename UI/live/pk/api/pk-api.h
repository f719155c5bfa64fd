/* PKApi: the one client of the live service's battle web API and the parser of the
 * room's battle messages, reached through Singleton<PKApi>::get_instance.
 *
 * Requests: each request method copies its arguments into a task on the object's own
 * pool of one worker and returns at once; the task posts the form to the service (the
 * signed-in account, the host's room and the session id are read from chatRoomManager
 * when the task runs), reads the JSON reply and emits one result signal from the worker.
 * Tasks run one at a time in the order queued.  retCode is -1 when the request did not
 * complete (no connection, a status other than 200, a reply that is no JSON or has no
 * "ec"), else the reply's "ec"; errorDesc is "em" when "ec" is not 0.  Nothing is
 * retried.  The request methods may be called from any thread; after destruction has
 * begun they throw "enqueue on stopped ThreadPool".
 *
 * Push settings: PKQueryPub and SetQuality run on the caller's thread, beside the queued
 * requests (each request has a reply buffer of its own).
 *
 * Messages: the IM client calls HandleImMessage on its worker for every unit of the ten
 * dispatched battle types, and the five queued entry points for the others; the records
 * are emitted from the IM worker or from the pool's worker respectively.  Receivers in
 * other threads get them as queued calls: the records are meta types registered by the
 * constructor. */
#pragma once

#include "pk-api-records.h"
#include "pk-im-records.h"
#include "pk-push-settings.h"
#include "service-answer.h"
#include "singleton.h"
#include "thread-pool.h"

#include <QMetaType>
#include <QObject>

#include <cJSON.h>

#include <functional>
#include <memory>
#include <string>

class PKApi : public QObject, public Singleton<PKApi>
{
	Q_OBJECT
	friend class Singleton<PKApi>;

      public:
	/* The byte text of the signal parameters, registered under this name. */
	using string = std::string;

	/* Request ids of onPKRequestResult. */
	enum RequestId {
		kSetUserPkBtnStatus = 500,
		kRandomApply = 501,
		kRandomCancel = 502,
		kApply = 505,
		kCancel = 506,
		kConfirm = 507,
		kRefuse = 508,
		kTodayRefuse = 509,
		kUpdateHeartbeat = 511,
		kQuit = 512,
		kSetting = 513,
		kThumbApplyV2 = 550,
	};

	/* Queued requests ("/zub/arena/..." unless noted); see the top of this file. */
	void Setting(int type);
	void SearchList(int pkType, string keyword);
	void Confirm(string toTaviid, string toRoomid, int pkType, int type, int playAgain);
	/* With playAgain 1 the battle type is not sent. */
	void Apply(string toTaviid, string toRoomid, int pkType, int type, int playAgain);
	void ThumbApplyV2();
	/* "/zub/user/cardV2" */
	void CardV2(string remoteid, int iscache);
	void WaitList(int pkType, int pushMode);
	void RequestRefuse(string toTaviid, string toRoomid, int pkType, int playAgain);
	void GetRoundPkInfo();
	void Quit(int reason, int error_code, int pkType);
	void Cancel(string toTaviid, string toRoomid, int pkType);
	void SetUserPkBtnStatus(int pkType, int subType);
	/* "/zub/live/createDynamicKey" with "iscache=0": a fresh key of the room. */
	void CreateDynamicKey();
	/* Downloads the configuration's pictures on the worker before answering. */
	void PKConfig();
	void RandomApply(int pkType, string src);
	void RandomCancel(int pkType, int reason);
	void TodayRefuse(string taviid, int isReject);
	void UpdateHeartbeat(int pkType);

	/* Asks how a battle push must be made ("/zub/o/querypub").  Blocks the calling
	 * thread.  0 when the reply carried "data" -> "pub" and query was filled (keys the
	 * reply lacks keep the caller's values), else -1 with query untouched.  retCode
	 * stays as the caller set it (-1) when the request did not complete, else it is the
	 * reply's "ec"; errorDesc is "em" when "ec" is not 0. */
	int PKQueryPub(PK_QueryPub &query, int push_err, int linkMode, int &retCode,
		       string &errorDesc);
	/* Tells the service the quality a push uses ("/zub/media/setQuality").  Blocks the
	 * calling thread; the outcome is not reported. */
	void SetQuality(const PK_QualityConfig &quality);

	/* Dispatches one battle unit by its type to the parser of the whole message root,
	 * which stays the caller's; unknown types and "PKGift" are ignored.  IM worker. */
	void HandleImMessage(const char *type, cJSON *root);
	/* Queued units: log the unit's text at debug level, queue its parse on the pool and
	 * return at once; the parse always emits (defaults where the text lacks a value).
	 * taviid is the sender of the unit's group; roomid is carried and unused. */
	void StarPkArenaLink_Apply(string taviid, string roomid, string content);
	void StarPkArenaLink_CancelApply(string taviid, string roomid, string content);
	void StarPkArenaLink_Refuse(string taviid, string roomid, string content);
	void PkActivity(string taviid, string roomid, string content);
	void StarPkMatchSuccess(string taviid, string roomid, string content);

      signals:
	void onPKConfigResult(PK::API::PK_Config::Data data, int retCode, string errorDesc);
	/* url is the request's path; taviid the value each request documents. */
	void onPKRequestResult(string url, int requestId, string taviid, int retCode,
			       string errorDesc);
	/* Beside onPKRequestResult for kThumbApplyV2: how the request ended, with the HTTP
	 * status when the service answered without a result of its own. */
	void onPKRequestAnswer(int requestId, ServiceAnswer answer);
	void onPKWaitListResult(PK_Wait_BtnList pkWaitList, int retCode, string errorDesc);
	void onPKSearchListResult(PK_SearchList searchList, int retCode, string errorDesc);
	void onPKRoundInfoResult(PK_RoundPkInfo roundInfo, int retCode, string errorDesc);
	void onPKCardV2Result(PK_CardV2 pkCardV2, int retCode, string errorDesc);

	void signal_im_StarPkArenaLink_Apply(string taviid, int applyCount, string otherNickname,
					     int pkType);
	void signal_im_StarPkArenaLink_CancelApply(string taviid, int pkType);
	void signal_im_StarPkArenaLink_Refuse(string taviid, int pkType);
	void signal_im_StarPkLinkSuccess(PK::IM_MSG::StarPkLinkSuccess::MainStruct data);
	void signal_im_RoundPkInfo(PK::IM_MSG::RoundPkInfo::MainStruct data);
	void signal_im_StarPkLink_Stop(PK::IM_MSG::StarPkLink_Stop::MainStruct data);
	void signal_im_RoundPkTipsInfo(PK::IM_MSG::RoundPkTipsInfo::MainStruct data);
	void signal_im_FaceEffect(PK::IM_MSG::FaceEffect::MainStruct data);
	void signal_im_SysVideVede(string msg, int hover_time);
	void
	signal_im_StarPkArenaLink_PlayAgain(PK::IM_MSG::StarPkArenaLink_PlayAgain::MainStruct data);
	void signal_im_ExecuteGoto(string action);
	void signal_im_Bottom_Tip(int disappearTime, string text);

	void signal_dynamic_key(string key, int retCode, string errorDesc);

	void signal_im_PkActivity(PkActivityData pkActivityData);
	void signal_im_StarPkMatchSuccess(StarPkMatchSuccessData starPkMatchSuccessData);

      private:
	PKApi();
	~PKApi() override;

	/* Own account and room, read when a task runs. */
	struct Own {
		string taviid;
		string roomid;
	};
	static Own ReadOwn();

	/* Posts a request that has no record of its own and emits onPKRequestResult; writes
	 * "<log_name>, %d, %s" at the notice level when log_name is not null.  Worker. */
	void RunPlainRequest(const char *path, int request_id, const string &taviid,
			     const string &body, const char *log_name);
	/* Queues task on the pool. */
	void Queue(std::function<void()> task);

	void ParseStarPkLinkSuccess(cJSON *root);
	void ParseRoundPkInfo(cJSON *root);
	void ParseStarPkLinkStop(cJSON *root);
	void ParseRoundPkTipsInfo(cJSON *root);
	void ParseFaceEffect(cJSON *root);
	void ParseSysVideVede(cJSON *root);
	void ParsePlayAgain(cJSON *root);
	void ParseBottomTip(cJSON *root);

	string api_base_;
	std::unique_ptr<ThreadPool> pool_;
};

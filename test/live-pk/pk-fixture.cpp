/* The shared fixture of the battle API tests. */
#include "pk-fixture.h"

#include "config-dirs.h"
#include "pk-json-read.h"

// Each connected signal is turned into a PkEvent and handed to add(). With context_ as the
// receiver, a default connection runs its lambda on thread_, whichever other thread emits; the
// tests then read the events from their own thread.
PkReceiver::PkReceiver()
{
	// It has no parent because Qt does not move an object with a parent to another thread.
	context_ = new QObject;
	context_->moveToThread(&thread_);
	PKApi *api = &Singleton<PKApi>::get_instance();
	QObject *c = context_;
	// Evaluated while an event is being built, so it records the thread on which the signal was
	// really delivered.
	auto here = [this] { return QThread::currentThread() == &thread_; };
	// Fills the fields common to the events. The lambdas below run long after the constructor has
	// returned, so they hold copies of this helper rather than references.
	auto result = [this, here](const char *name, int ret, const std::string &err) {
		PkEvent e;
		e.signal = name;
		e.retCode = ret;
		e.errorDesc = err;
		e.on_receiver_thread = here();
		return e;
	};
	QObject::connect(api, &PKApi::onPKConfigResult, c,
			 [=](PK::API::PK_Config::Data d, int r, std::string e) {
				 PkEvent ev = result("onPKConfigResult", r, e);
				 ev.config = d;
				 add(ev);
			 });
	QObject::connect(api, &PKApi::onPKRequestResult, c,
			 [=](std::string url, int id, std::string taviid, int r, std::string e) {
				 PkEvent ev = result("onPKRequestResult", r, e);
				 ev.url = url;
				 ev.requestId = id;
				 ev.taviid = taviid;
				 add(ev);
			 });
	QObject::connect(api, &PKApi::onPKWaitListResult, c,
			 [=](PK_Wait_BtnList d, int r, std::string e) {
				 PkEvent ev = result("onPKWaitListResult", r, e);
				 ev.waitList = d;
				 add(ev);
			 });
	QObject::connect(api, &PKApi::onPKSearchListResult, c,
			 [=](PK_SearchList d, int r, std::string e) {
				 PkEvent ev = result("onPKSearchListResult", r, e);
				 ev.searchList = d;
				 add(ev);
			 });
	QObject::connect(api, &PKApi::onPKRoundInfoResult, c,
			 [=](PK_RoundPkInfo d, int r, std::string e) {
				 PkEvent ev = result("onPKRoundInfoResult", r, e);
				 ev.roundInfo = d;
				 add(ev);
			 });
	QObject::connect(api, &PKApi::onPKCardV2Result, c, [=](PK_CardV2 d, int r, std::string e) {
		PkEvent ev = result("onPKCardV2Result", r, e);
		ev.card = d;
		add(ev);
	});
	QObject::connect(api, &PKApi::signal_dynamic_key, c,
			 [=](std::string key, int r, std::string e) {
				 PkEvent ev = result("signal_dynamic_key", r, e);
				 ev.key = key;
				 add(ev);
			 });
	QObject::connect(api, &PKApi::signal_im_StarPkArenaLink_Apply, c,
			 [=](std::string taviid, int count, std::string nick, int type) {
				 // The room message signals carry no result code, so their events get 0 and an
				 // empty error.
				 PkEvent ev = result("signal_im_StarPkArenaLink_Apply", 0, "");
				 ev.taviid = taviid;
				 // The fields number and text serve several signals: a count and a nickname here,
				 // a hover value and a message for signal_im_SysVideVede, a time and a tip for
				 // signal_im_Bottom_Tip.
				 ev.number = count;
				 ev.text = nick;
				 ev.pkType = type;
				 add(ev);
			 });
	QObject::connect(api, &PKApi::signal_im_StarPkArenaLink_CancelApply, c,
			 [=](std::string taviid, int type) {
				 PkEvent ev =
				     result("signal_im_StarPkArenaLink_CancelApply", 0, "");
				 ev.taviid = taviid;
				 ev.pkType = type;
				 add(ev);
			 });
	QObject::connect(api, &PKApi::signal_im_StarPkArenaLink_Refuse, c,
			 [=](std::string taviid, int type) {
				 PkEvent ev = result("signal_im_StarPkArenaLink_Refuse", 0, "");
				 ev.taviid = taviid;
				 ev.pkType = type;
				 add(ev);
			 });
	QObject::connect(api, &PKApi::signal_im_StarPkLinkSuccess, c,
			 [=](PK::IM_MSG::StarPkLinkSuccess::MainStruct d) {
				 PkEvent ev = result("signal_im_StarPkLinkSuccess", 0, "");
				 ev.linkSuccess = d;
				 add(ev);
			 });
	QObject::connect(api, &PKApi::signal_im_RoundPkInfo, c,
			 [=](PK::IM_MSG::RoundPkInfo::MainStruct d) {
				 PkEvent ev = result("signal_im_RoundPkInfo", 0, "");
				 ev.round = d;
				 add(ev);
			 });
	QObject::connect(api, &PKApi::signal_im_StarPkLink_Stop, c,
			 [=](PK::IM_MSG::StarPkLink_Stop::MainStruct d) {
				 PkEvent ev = result("signal_im_StarPkLink_Stop", 0, "");
				 ev.stop = d;
				 add(ev);
			 });
	/* The tips and face effects have no registered type and no receiver in the
	 * program: they are taken directly, on the emitting thread. */
	QObject::connect(
	    api, &PKApi::signal_im_RoundPkTipsInfo, c,
	    [=](PK::IM_MSG::RoundPkTipsInfo::MainStruct d) {
		    // With a direct connection on_receiver_thread is false, unless the signal was emitted
		    // on thread_ itself.
		    PkEvent ev = result("signal_im_RoundPkTipsInfo", 0, "");
		    ev.tips = d;
		    add(ev);
	    },
	    Qt::DirectConnection);
	QObject::connect(
	    api, &PKApi::signal_im_FaceEffect, c,
	    [=](PK::IM_MSG::FaceEffect::MainStruct d) {
		    PkEvent ev = result("signal_im_FaceEffect", 0, "");
		    ev.face = d;
		    add(ev);
	    },
	    Qt::DirectConnection);
	QObject::connect(api, &PKApi::signal_im_SysVideVede, c, [=](std::string msg, int hover) {
		PkEvent ev = result("signal_im_SysVideVede", 0, "");
		ev.text = msg;
		ev.number = hover;
		add(ev);
	});
	QObject::connect(api, &PKApi::signal_im_StarPkArenaLink_PlayAgain, c,
			 [=](PK::IM_MSG::StarPkArenaLink_PlayAgain::MainStruct d) {
				 PkEvent ev = result("signal_im_StarPkArenaLink_PlayAgain", 0, "");
				 ev.playAgain = d;
				 add(ev);
			 });
	QObject::connect(api, &PKApi::signal_im_ExecuteGoto, c, [=](std::string action) {
		PkEvent ev = result("signal_im_ExecuteGoto", 0, "");
		ev.text = action;
		add(ev);
	});
	QObject::connect(api, &PKApi::signal_im_Bottom_Tip, c, [=](int time, std::string text) {
		PkEvent ev = result("signal_im_Bottom_Tip", 0, "");
		ev.number = time;
		ev.text = text;
		add(ev);
	});
	QObject::connect(api, &PKApi::signal_im_PkActivity, c, [=](PkActivityData d) {
		PkEvent ev = result("signal_im_PkActivity", 0, "");
		ev.activity = d;
		add(ev);
	});
	QObject::connect(api, &PKApi::signal_im_StarPkMatchSuccess, c,
			 [=](StarPkMatchSuccessData d) {
				 PkEvent ev = result("signal_im_StarPkMatchSuccess", 0, "");
				 ev.match = d;
				 add(ev);
			 });
	// Started last, with the connections in place. Anything queued for context_ before this is
	// delivered once the event loop runs.
	thread_.start();
}

PkReceiver::~PkReceiver()
{
	/* Deleted on its own thread, which then ends. */
	QObject::connect(context_, &QObject::destroyed, &thread_, &QThread::quit,
			 Qt::DirectConnection);
	// The deletion is queued to thread_. There the destroyed signal calls quit() directly, which
	// ends the event loop.
	context_->deleteLater();
	// This blocks the calling thread, so a quit() queued to it would not run and the wait would
	// not end; hence the direct connection above. The thread must also have finished before its
	// QThread member is destroyed.
	thread_.wait();
}

// Called on thread_ and, for the direct connections, on the emitting thread, so the list is
// changed only under the lock.
void PkReceiver::add(PkEvent event)
{
	std::lock_guard<std::mutex> lock(mutex_);
	events_.push_back(std::move(event));
	cond_.notify_all();
}

// True once the list holds at least n events, counting those that came before the call: with three
// stored, wait(2) returns at once. False when the time runs out first.
bool PkReceiver::wait(size_t n, int timeout_ms)
{
	std::unique_lock<std::mutex> lock(mutex_);
	return cond_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
			      [&] { return events_.size() >= n; });
}

std::vector<PkEvent> PkReceiver::events()
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Returns a copy made under the lock, so the caller can go through it while further events
	// arrive.
	return events_;
}

// wait() counts from zero again afterwards. An event still queued to thread_ is not removed and
// may arrive later.
void PkReceiver::clear()
{
	std::lock_guard<std::mutex> lock(mutex_);
	events_.clear();
}

void PkTest::SetUpTestSuite()
{
	// Suites that share this fixture share one application and one service; a second
	// QCoreApplication in the process is not allowed.
	if (service)
		return;
	// QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so these
	// must outlast the function.
	static int argc = 1;
	static char name[] = "test-live-pk";
	static char *argv[] = {name, nullptr};
	/* Kept to the end of the process: destroying it after main returns runs into Qt's
	 * own globals, already gone by then. */
	new QCoreApplication(argc, argv);
	service = std::make_unique<LiveServiceRunner>();
	ASSERT_TRUE(service->start());
	// The endpoints are read from the environment in the next step, so the service has to export
	// its values first.
	service->export_environment();
	SetLiveEndpoints(LiveEndpointsFromEnvironment());
	zub_tls_set_ca_bundle(service->ca_path().c_str());
	// The configuration goes below the service's own directory, and a value already set in the
	// environment is replaced.
	std::string root = service->dir() + "/config-root";
	setenv("TAVI_CONFIG_ROOT", root.c_str(), 1);
	// The session is a process-wide singleton, so the ids set here hold for the tests that follow.
	chatRoomManager &session = Singleton<chatRoomManager>::get_instance();
	session.SetTaviid(kOwnId);
	session.SetRoomId(kOwnRoom);
	session.SetSessionId(kSession);
}

void PkTest::SetUp()
{
	ASSERT_TRUE(service);
	// Resets the service before each test; the new receiver then starts with an empty event list.
	ASSERT_TRUE(service->reset());
	receiver = std::make_unique<PkReceiver>();
}

std::string PkTest::head_dir()
{
	return GetHeadImageDir();
}

// Scripts the answer to a POST and so has to be called before the request is made. A failed
// assertion here leaves only this helper, not the test that called it.
void PkTest::reply(const std::string &path, const std::string &body, int status)
{
	StandInScript s;
	s.method = "POST";
	s.path = path;
	s.status = status;
	s.body = body;
	ASSERT_TRUE(ls().script(s));
}

std::vector<StandInRequest> PkTest::posts(const std::string &path)
{
	std::vector<StandInRequest> out;
	// The path is compared together with the "?" after it, so "/zub/arena/apply" finds
	// "/zub/arena/apply?a=1" but not "/zub/arena/applyList?a=1". A target without a query is not
	// found.
	for (StandInRequest &r : ls().journal())
		if (r.method == "POST" && r.target.compare(0, path.size() + 1, path + "?") == 0)
			out.push_back(r);
	return out;
}

cJSON *PkTest::json(const std::string &text)
{
	cJSON *tree = cJSON_Parse(text.c_str());
	// The tree is kept in trees_ as well as returned. Text that cannot be parsed gives null, which
	// the caller gets as it is.
	trees_.emplace_back(tree);
	return tree;
}

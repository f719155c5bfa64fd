/* What one unread count costs from the IM page to the badge: the stand-in's IM page in the
 * private-message window sends 1,000 counts from one script through the web channel, and
 * the clock stops when the button has painted the last; beside it, on the same view, 1,000
 * runJavaScript round trips of an empty function, one after the other.  Best of three
 * rounds each, in the same run; prints microseconds per update and the ratio.  Runs on the
 * offscreen platform (no pixels are read) with the web engine's settings for this
 * machine.  bench-pm-badge [counts]. */
#include "chat-room-manager.h"
#include "live-endpoints.h"
#include "live-service-runner.h"
#include "main-window-left-tools-bar.h"
#include "personal-message-dlg.h"
#include "personal-message.h"
#include "qt-tls.h"
#include "web-engine-setup.h"
#include "web-engine-trust.h"

#include "util/tls-ca.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWebEngineView>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{

int counts = 1000;

/* Counts the badge's paints. */
class PaintCounter : public QObject
{
      public:
	int paints = 0;
	bool eventFilter(QObject *, QEvent *event) override
	{
		if (event->type() == QEvent::Paint)
			paints++;
		return false;
	}
};

/* Runs script and waits (bounded) for its answer; an invalid value when none came. */
QVariant ReadJs(QWebEnginePage *page, const QString &script, int timeout_ms = 30000)
{
	auto answer = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
	page->runJavaScript(script, [answer](const QVariant &v) { *answer = {true, v}; });
	if (!QTest::qWaitFor([answer] { return answer->first; }, timeout_ms))
		return QVariant();
	return answer->second;
}

/* Runs an event loop until done() or the bound; QTest's waits sleep between polls, which
 * would be what is measured. */
bool LoopUntil(QEventLoop &loop, int timeout_ms = 120000)
{
	QTimer bound;
	bound.setSingleShot(true);
	QObject::connect(&bound, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
	bound.start(timeout_ms);
	return loop.exec() == 0;
}

bool RunAndWait(QWebEnginePage *page, const QString &script)
{
	QEventLoop loop;
	page->runJavaScript(script, [&loop](const QVariant &) { loop.exit(0); });
	return LoopUntil(loop);
}

} // namespace

int main(int argc, char **argv)
{
	if (argc > 1)
		counts = std::max(1, atoi(argv[1]));
	PrepareWebEngine();
	setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-gpu-compositing", 0);
	setenv("QT_QPA_PLATFORM", "offscreen", 1);
	QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
	QApplication app(argc, argv);

	LiveServiceRunner service;
	if (!service.start() || !TrustCaForWebEngine(service.ca_path())) {
		fprintf(stderr, "bench-pm-badge: the stand-in did not start\n");
		return 1;
	}
	service.export_environment();
	LiveEndpoints endpoints = LiveEndpointsFromEnvironment();
	endpoints.web_origin = "https://127.0.0.2:" + std::to_string(service.port());
	SetLiveEndpoints(endpoints);
	zub_tls_set_ca_bundle(service.ca_path().c_str());
	InstallLiveCaBundle();
	setenv("TAVI_CONFIG_ROOT", (service.dir() + "/config-root").c_str(), 1);
	chatRoomManager::get_instance().SetLoginStatus(true);

	double best_badge = 1e30, best_js = 1e30;
	{
		MainWindowLeftToolsBar bar(nullptr);
		QWebEnginePage *page = bar.PersonalMessageWindow()->View()->page();
		PersonalMessage *badge = bar.PersonalMessageButton();
		bar.show();
		PaintCounter counter;
		badge->installEventFilter(&counter);
		const QDeadlineTimer deadline(60000);
		while (ReadJs(page, "typeof window.zub").toString() != "object") {
			if (deadline.hasExpired()) {
				fprintf(stderr, "bench-pm-badge: the IM page did not open its channel\n");
				return 1;
			}
			QTest::qWait(100);
		}
		for (int round = 0; round < 3; round++) {
			/* Counts from 1 on, so every one changes what the badge shows. */
			const int base = round * counts;
			badge->SetUnreadCount(0);
			counter.paints = 0;
			QEventLoop loop;
			/* After the bar's own connection: the badge has repainted when this runs. */
			const QMetaObject::Connection last = QObject::connect(
			    bar.PersonalMessageWindow(), &PersonalMessageDlg::signal_unread_msg_count, &loop,
			    [&loop, badge, base](int) {
				    if (badge->UnreadCount() == base + counts)
					    loop.exit(0);
			    });
			QElapsedTimer clock;
			clock.start();
			page->runJavaScript(QString("for (var i = 1; i <= %1; i++) zub.UpdateMsgCount(%2 + i);")
						.arg(counts)
						.arg(base));
			const bool reached = LoopUntil(loop);
			QObject::disconnect(last);
			if (!reached || counter.paints < counts) {
				fprintf(stderr, "bench-pm-badge: the badge stopped at %d (%d paints)\n",
					badge->UnreadCount(), counter.paints);
				return 1;
			}
			best_badge = std::min(best_badge, clock.nsecsElapsed() / 1e3 / counts);

			clock.restart();
			for (int i = 0; i < counts; i++)
				if (!RunAndWait(page, "(function(){})()"))
					return 1;
			best_js = std::min(best_js, clock.nsecsElapsed() / 1e3 / counts);
		}
	}
	printf("page -> web channel -> badge repaint: %.1f us per update (%d updates, best of 3)\n",
	       best_badge, counts);
	printf("runJavaScript round trip (empty function): %.1f us per call\n", best_js);
	printf("ratio badge/runJavaScript: %.2f\n", best_badge / best_js);
	return 0;
}

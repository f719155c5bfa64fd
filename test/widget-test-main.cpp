/* Shared entry of the widget tests: creates the application on the offscreen platform,
 * or on an Xvfb server of the program's own (TAVI_WIDGET_TEST_XVFB), with the settings
 * the embedded web engine needs here (TAVI_WIDGET_TEST_WEBENGINE), then runs the tests. */
#include "widget-test.h"
#include "font-substitutes.h"

#ifdef TAVI_WIDGET_TEST_XVFB
#include "x11-test-server.h"
#ifndef TAVI_WIDGET_TEST_XVFB_SCREEN
#define TAVI_WIDGET_TEST_XVFB_SCREEN "1024x768x24"
#endif
#endif

#include <gtest/gtest.h>

/* What system libraries keep for the life of the process (D-Bus, the web engine,
 * fontconfig) is left out of leak reports by cmake/lsan-defaults.cpp. */
#include "leak-check-pause.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <stdlib.h>
#include <unistd.h>

namespace widgettest
{

static std::string display_name;

const std::string &xvfb_display()
{
	return display_name;
}

void answer_next_modal(std::function<void(QWidget *)> answer, int timeout_ms)
{
	auto *timer = new QTimer(qApp);
	auto clock = std::make_shared<QElapsedTimer>();
	clock->start();
	QObject::connect(timer, &QTimer::timeout, [timer, answer, clock, timeout_ms]() {
		QWidget *modal = QApplication::activeModalWidget();
		if (!modal && clock->elapsed() < timeout_ms)
			return;
		timer->stop();
		timer->deleteLater();
		if (modal)
			answer(modal);
		else
			ADD_FAILURE() << "no modal dialog showed within " << timeout_ms << " ms";
	});
	timer->start(10);
}

} // namespace widgettest

int main(int argc, char **argv)
{
	testing::InitGoogleTest(&argc, argv);
	/* Test discovery only lists the names: no display is needed for that. */
	if (testing::GTEST_FLAG(list_tests))
		return RUN_ALL_TESTS();

#ifdef TAVI_WIDGET_TEST_XVFB
	x11test::xvfb_server server;
	if (!server.start(TAVI_WIDGET_TEST_XVFB_SCREEN)) {
		fprintf(stderr, "widget test: Xvfb did not start\n");
		return 1;
	}
	widgettest::display_name = server.display;
	setenv("DISPLAY", server.display.c_str(), 1);
	setenv("QT_QPA_PLATFORM", "xcb", 1);
#else
	setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif

#ifdef TAVI_WIDGET_TEST_WEBENGINE
	/* The web engine's sandbox refuses to run as root; without a GPU it renders in
	 * software. */
	if (geteuid() == 0)
		setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
	setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-gpu-compositing", 0);
	setenv("QT_QUICK_BACKEND", "software", 1);
	QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
	QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
#endif

	std::unique_ptr<QApplication> app;
	{
		/* The platform plug-ins never free the screen objects they make here. */
		LeakCheckPause platform_setup;
		app = std::make_unique<QApplication>(argc, argv);
	}
	InstallFontSubstitutes();
	int result = RUN_ALL_TESTS();
	app.reset();
	return result;
}

/* The widget harness with the web engine: a page loads and runs its script offscreen. */
#include "widget-test.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest/QTest>

// Loads a small HTML string into a shown view, waits for the load signal, then reads the
// paragraph's text back through a script whose answer arrives by callback.
TEST(WidgetHarnessWebEngine, APageLoadsAndAnswersItsScript)
{
	QWebEngineView view;
	view.resize(320, 200);
	QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
	view.setHtml(QString::fromUtf8("<html><body><p id='t'>提示</p></body></html>"));
	view.show();
	ASSERT_TRUE(loaded.wait(30000));
	EXPECT_TRUE(loaded.takeFirst().at(0).toBool());

	QString text;
	bool answered = false;
	view.page()->runJavaScript("document.getElementById('t').textContent",
				   [&](const QVariant &result) {
					   text = result.toString();
					   answered = true;
				   });
	// runJavaScript returns before the page has answered; this wait runs the event loop until the
	// callback has filled the captured locals.
	EXPECT_TRUE(QTest::qWaitFor([&]() { return answered; }, 30000));
	EXPECT_EQ(text, QString::fromUtf8("提示"));
}

/* Answers the vote counter dialog's colour chooser from inside its own loop. */
#pragma once

#include "dlg-interactive-plugin-setting.h"

#include <QApplication>
#include <QColorDialog>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

/* Clicks the colour button and answers the chooser with colour (invalid: cancels); false
 * when no chooser titled "选择颜色" opened.  initial, when given, gets the colour the
 * chooser opened on. */
inline bool AnswerColour(DlgInteractivePlugInSetting &d, const QColor &colour,
			 QColor *initial = nullptr)
{
	bool seen = false;
	QTimer poll;
	QObject::connect(&poll, &QTimer::timeout, [&]() {
		auto *chooser = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
		if (seen || !chooser || !chooser->isVisible())
			return;
		seen = chooser->windowTitle() == QString::fromUtf8("选择颜色");
		if (initial)
			*initial = chooser->currentColor();
		if (colour.isValid()) {
			chooser->setCurrentColor(colour);
			chooser->accept();
		} else {
			chooser->reject();
		}
	});
	poll.start(10);
	QTest::mouseClick(d.findChild<QPushButton *>("color_btn"), Qt::LeftButton);
	poll.stop();
	return seen;
}

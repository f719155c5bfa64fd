/* What the source dialog tests share: running a dialog with its next modal answered,
 * pressing a named button, the settings objects held and released. */
#pragma once

#include "typed-file-answer.h"
#include "widget-test.h"
#include <gtest/gtest.h>
#include "wnd-source-base.h"
#include "title-bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QStringList>
#include <QToolButton>

#include <zub-data.h>

#include <functional>
#include <memory>

struct DataRelease {
	void operator()(zub_data_t *data) const { zub_data_release(data); }
};
using DataPtr = std::unique_ptr<zub_data_t, DataRelease>;

/* The confirm button: the dialog's tool button with that text. */
inline QToolButton *ButtonWithText(QWidget *dialog, const char *text)
{
	for (QToolButton *button : dialog->findChildren<QToolButton *>())
		if (button->text() == QString::fromUtf8(text))
			return button;
	return nullptr;
}

/* Clicks the title bar's close button. */
inline void CloseByTitleBar(QWidget *dialog)
{
	dialog->findChild<CTitleBar *>()->findChild<QToolButton *>("title_close")->click();
}

/* Runs the dialog modally; answer acts on it once it shows. */
inline int RunDialog(QDialog &dialog, std::function<void(QWidget *)> answer)
{
	widgettest::answer_next_modal(answer);
	return dialog.exec();
}

/* Answers the next file dialog with these files of one folder, typed in that order, or
 * cancels it when there are none; the dialog's window title goes to title. */
inline void AnswerFileDialog(const QStringList &files, QString *title = nullptr)
{
	widgettest::answer_next_modal([files, title](QWidget *modal) {
		auto *dialog = qobject_cast<QFileDialog *>(modal);
		ASSERT_NE(dialog, nullptr) << "the modal widget is no file dialog";
		if (title)
			*title = dialog->windowTitle();
		if (files.isEmpty()) {
			dialog->reject();
			return;
		}
		AcceptTypedFiles(dialog, files);
	});
}

/* The "value" of each object under key, in order. */
inline QStringList PathsIn(zub_data_t *settings, const char *key)
{
	return CWndSourceBase::PathsOf(settings, key);
}

/* A settings object with these paths under "array" (the edit path's input). */
inline DataPtr WithPaths(const QStringList &paths)
{
	DataPtr data(zub_data_create());
	CWndSourceBase::SetPaths(data.get(), "array", paths);
	return data;
}

/* Presses the confirm button of a dialog whose check refuses: the reminder box shows, is
 * read and closed, and the dialog is then closed by its title bar. */
inline QString RefusalOf(QDialog &dialog, const char *confirm)
{
	QString shown;
	const int result = RunDialog(dialog, [&](QWidget *modal) {
		widgettest::answer_next_modal([&](QWidget *box) {
			for (QWidget *child : box->findChildren<QWidget *>()) {
				const QVariant text = child->property("text");
				if (text.isValid() && !text.toString().isEmpty() &&
				    text.toString() != QString::fromUtf8("确定") &&
				    text.toString() != QString::fromUtf8("提示"))
					shown = text.toString();
			}
			box->close();
			QMetaObject::invokeMethod(
			    qApp, [modal] { CloseByTitleBar(modal); }, Qt::QueuedConnection);
		});
		ButtonWithText(modal, confirm)->click();
	});
	return result == QDialog::Rejected ? shown : QString("(accepted)");
}

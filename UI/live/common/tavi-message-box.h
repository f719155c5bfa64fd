/* TAVIMessageBox: the live client's modal message box.  A caller builds it on the stack,
 * adds buttons in order and runs one Exec variant, which answers the pressed button's
 * index (0 when the window is closed otherwise), or Show for a box that is not modal.
 * Variants add a count-down in the title
 * that closes the box with a preset result, a web-page form, and the light form whose only
 * button stays locked during its count-down.  Interface thread only. */
#pragma once

#include "base-wnd.h"
#include "message-box-module.h"

#include <QList>
#include <QString>
#include <QTimer>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QUrl;

struct MessageBoxButton {
	QPushButton *button = nullptr;
	bool isDefault = false;
	QString text;
	QString normalStyle;
	QString defaultStyle;
};

class TAVIMessageBox : public BaseWnd
{
	Q_OBJECT

      public:
	/* Without a parent the program's main window (LiveOwnerWindow) owns the box, which
	 * stays a window of its own.  dark: the dark face that nearly every caller uses. */
	TAVIMessageBox(QWidget *parent, bool dark);
	~TAVIMessageBox() override;

	/* The content is laid out as wide as its text on one line, at most max_width px (a
	 * longer text wraps there) and never narrower than the standard box; for texts such
	 * as paths that must not break mid-word.  Call before Exec or Show. */
	void FitContentToText(int max_width);

	/* Appends a button numbered from 0 in the order added and lays the box out again. */
	void AddButton(const QString &text, bool isDefault);

	int Exec(const QString &title, const QString &content);
	/* Titled "提示". */
	int Exec(const QString &content);
	/* Closes itself after seconds with 0. */
	int Exec(const QString &title, const QString &content, int seconds);
	/* Closes itself after seconds with timeout_result (0 when that is 0 or less). */
	int Exec(const QString &title, const QString &content, int seconds, int timeout_result);
	/* Shows the page at url (only an https page of the service's own web origin; any
	 * other is refused without a window and gives -1), else the dialog's result. */
	int Exec(const QString &title, const QUrl &url, int width, int height, float zoom);
	/* The light form: the first button is locked and counts down for seconds. */
	int ExecHideStar(const QString &title, const QString &content, int seconds);
	/* Shows the box and returns at once, without a loop of its own: not modal, so the
	 * window goes on while a failure is told; the box deletes itself once closed (build
	 * it with new). */
	void Show(const QString &title, const QString &content);

      private slots:
	void on_button_clicked();

      private:
	/* The standard layout; light adds the light form's natural content size. */
	void Layout(bool light = false);
	/* The light form's colours and fonts, then the layout. */
	void LightLayout();
	int ButtonRowWidth() const;
	void StartCountDown();
	void OnTick();
	int Run();

	QWidget *main_wgt_;
	QLabel *title_lb_;
	MessageBoxModule::ContentLabel *content_lb_;
	QList<MessageBoxButton *> buttons_;
	QWidget *button_row_;
	QHBoxLayout *button_row_layout_;
	QString title_;
	QString content_;
	int seconds_left_ = 0;
	int timeout_result_ = -1;
	int content_width_ = 140;
	int fit_max_width_ = 0;
	QTimer timer_;
	bool button_count_down_ = false;
	QString last_button_text_;
};

/* CWndSourceBase: the frame shared by the dialogs that add and edit material (a see-through
 * tool window holding one dark card with a shadow, the 30-px title bar, the label, confirm
 * button and combo styles) and their exchange with the main window: LoadSourceSettings
 * fills the controls from a settings object, BuildSourceSettings answers a new one.
 * Interface thread only. */
#pragma once

#include "base-wnd.h"

#include <zub-data.h>

#include <QMargins>
#include <QSize>
#include <QString>
#include <QStringList>

class CTitleBar;
class QFrame;
class QLabel;
class QLayout;
class QToolButton;

/* The dialogs' images in the resource system (once is enough; each dialog calls it). */
void InitSourceDialogResources();

class CWndSourceBase : public BaseWnd
{
	Q_OBJECT

      public:
	explicit CWndSourceBase(QWidget *parent);
	/* Releases the last result. */
	~CWndSourceBase() override;

	/* A new settings object with the dialog's values, kept as the result (the previous
	 * result is released; a caller that keeps one takes its own reference); null when the
	 * input cannot make a source. */
	virtual zub_data_t *BuildSourceSettings() = 0;
	virtual void LoadSourceSettings(zub_data_t *settings) = 0;

	/* The label template filled with a size in px, a weight, a colour and a background
	 * (each "r,g,b,a"). */
	static QString LabelStyle(int size, int weight, const char *colour,
				  const char *background = "0,0,0,0");
	/* The confirm buttons' gradient style, with or without its 1 px border line, in the
	 * family "Microsoft YaHei" or, for cn_family, "微软雅黑". */
	static QString ConfirmButtonStyle(bool border_line = true, bool cn_family = false);
	/* The dark combo style with a scroll-bar style in its "%1". */
	static QString ComboStyle(const QString &scroll_bar = ScrollBarStyle());
	static QString ScrollBarStyle();
	/* The lists' thin vertical scroll bar: 4 px "#ACB2B9", handle "#AAA" ("#888" under
	 * the pointer), no arrows. */
	static QString ThinScrollBarStyle();
	/* The capture check boxes' style: the radio-on image checked, radio-off unchecked. */
	static QString RadioBoxStyle();

	/* A label of that fixed size with the text in the 13 px, weight 400,
	 * "212,212,212,0.9" label style. */
	static QLabel *TextLabel(const char *text, int width, int height);

	/* The "value" of each object of the array under key, in order (none when missing). */
	static QStringList PathsOf(zub_data_t *settings, const char *key);
	/* A new array under key with one object per path, in order, each under "value". */
	static void SetPaths(zub_data_t *settings, const char *key, const QStringList &paths);
	/* The part of a path after its last "/". */
	static QString FileNameOf(const QString &path);

      protected:
	/* Stores a new result, releasing the one before. */
	zub_data_t *KeepResult(zub_data_t *result);
	/* Window flags (frameless tool window, translucent) and the title bar in the title
	 * style on bar_style. */
	CTitleBar *BeginFrame(const QString &title, const char *bar_style);
	/* The card at (10, 10): style, fixed size, the outer layout and the shadow. */
	QFrame *FinishFrame(QLayout *layout, const QSize &size, const char *card_style);
	/* The picture and video lists' 64 x 24 add button: the text behind a plus icon of
	 * icon_size in that style. */
	static QToolButton *CreateAddButton(const char *text, int icon_size, const char *icon_style);
	/* The window lists' 76 x 32 refresh button "     刷新" in that style, its 15 x 15
	 * refresh icon in a row with margins 16, 9, 46, 9. */
	static QToolButton *CreateRefreshButton(const QString &style);
	/* The slide show's and play list's layout: the title bar, gap px, then inside margins
	 * 25, 0, 25, 25 the top row, the list, a stretch and the confirm button centred with
	 * margins 70 on each side. */
	QLayout *ListDialogLayout(int gap, QLayout *top_row, QWidget *list, QToolButton *ok);
	/* The refusal box: CWndRemind::Ask with the title "提示" and the button "确定". */
	static void Refuse(const char *text);

      private:
	/* A tool button of that size, text and style holding an icon label in a row with
	 * those margins. */
	static QToolButton *IconButton(const QSize &size, const char *text, const QString &style,
				       int icon_size, const char *icon_style, const QMargins &margins);

	zub_data_t *result_ = nullptr;
	CTitleBar *title_bar_ = nullptr;
};

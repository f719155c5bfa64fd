/* The dialogs' common frame: card, bar, shadow, styles, the outcomes of the title bar's
 * close and of the confirm button; and the seam that runs them and frees them. */
#include "dialogs-fixture.h"
#include "source-dialogs.h"
#include "wrap-label.h"
#include "wnd-source-cap-windows.h"
#include "wnd-source-game.h"
#include "wnd-source-local-video.h"
#include "wnd-source-net-video.h"
#include "wnd-source-slide.h"
#include "wnd-source-text.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>

namespace
{

// One row describes what a dialog must look like and how to get it to accept. The last two members
// have defaults, so only the game dialog, whose card sits elsewhere and whose buttons use the
// other font family, has to name them.
struct FrameCase {
	const char *dialog;
	// Makes a dialog without a parent; the caller owns it and puts it into a unique_ptr.
	std::function<CWndSourceBase *()> make;
	QSize card;
	const char *card_style, *bar_style, *confirm, *title;
	bool border_line;
	QSize confirm_size;
	/* Fills the input so the confirm button accepts. */
	std::function<void(QWidget *)> fill;
	QPoint card_pos = QPoint(10, 10);
	/* Buttons in the family "微软雅黑". */
	bool cn_family = false;
};

// The rows hold only recipes: no widget exists until make is called, so each test gets fresh
// dialogs.
std::vector<FrameCase> FrameCases()
{
	return {
		{"CWndSourceText", [] { return new CWndSourceText(nullptr); }, QSize(440, 299),
		 ".QFrame{ background-color: #342d3d;border-radius: 8px;}",
		 "background-color:#342d3d; border-radius: 8px;", "添加字幕", "字幕", true, {120, 36},
		 [](QWidget *d) { d->findChild<QTextEdit *>("text_edit")->setPlainText("a"); }},
		{"CWndSourceNetVideo", [] { return new CWndSourceNetVideo(nullptr); },
		 QSize(400, 233), ".QFrame{ background-color: #342d3d; border-radius: 8px;}",
		 "background-color: #342d3d;border-radius: 8px;", "添加视频", "网络视频源", false,
		 {120, 36}, [](QWidget *d) { d->findChild<QLineEdit *>()->setText("rtmp://x"); }},
		{"CWndSourceSlide", [] { return new CWndSourceSlide(nullptr); }, QSize(440, 349),
		 ".QFrame{ background-color: #342d3d; border-radius: 8px;}",
		 "background-color: #342d3d; border-radius: 8px;", "添加幻灯片", "幻灯片", true,
		 {120, 32},
		 [](QWidget *d) {
			 // The cast holds because this function is paired with the row that makes a
			 // CWndSourceSlide. The temporary settings live until the load call returns, so the
			 // dialog must not keep the pointer.
			 static_cast<CWndSourceSlide *>(d)->LoadSourceSettings(
			     WithPaths({"/nowhere/a.png"}).get());
		 }},
		{"CWndSourceLocalVideo", [] { return new CWndSourceLocalVideo(nullptr); },
		 QSize(440, 349), ".QFrame{background-color:#342d3d;border-radius:8px;}",
		 "background-color:#342d3d;border-radius: 8px;", "添加视频", "本地视频", true,
		 {120, 32}, nullptr},
		{"CWndSourceCapWindows", [] { return new CWndSourceCapWindows(nullptr); },
		 QSize(400, 225), ".QFrame{ background-color: #342d3e; border-radius: 8px;}",
		 "background-color: #342d3d; border-radius: 8px;", "添加窗口", "捕捉窗口", true,
		 {120, 36}, [](QWidget *) {}},
		{"CWndSourceGame", [] { return new CWndSourceGame(nullptr); }, QSize(440, 314),
		 "background-color:rgba(46,46,46,1);border-radius:2px;",
		 "background-color:rgba(54,54,54,1);border-radius: 2px;", "添加游戏", "游戏源", true,
		 {120, 36}, [](QWidget *) {}, QPoint(5, 40), true},
	};
}

} // namespace

TEST(CWndSourceBase, EachDialogsCardBarShadowAndStyles)
{
	for (const FrameCase &c : FrameCases()) {
		SCOPED_TRACE(c.dialog);
		std::unique_ptr<CWndSourceBase> dialog(c.make());
		EXPECT_TRUE(dialog->windowFlags() & Qt::Tool);
		EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
		EXPECT_TRUE(dialog->testAttribute(Qt::WA_TranslucentBackground));

		auto *card = dialog->findChild<QFrame *>("source_card");
		ASSERT_NE(card, nullptr);
		EXPECT_EQ(card->pos(), c.card_pos);
		// Equal minimum and maximum sizes are how a fixed size shows.
		EXPECT_EQ(card->minimumSize(), c.card);
		EXPECT_EQ(card->maximumSize(), c.card);
		// Styles are compared character by character, spaces included, and the rows differ in
		// their spacing. Tidying a style string in a dialog therefore means changing its row too.
		EXPECT_EQ(card->styleSheet(), QString::fromUtf8(c.card_style));
		// The cast gives null both for a card without an effect and for one with an effect of
		// another kind.
		auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(card->graphicsEffect());
		ASSERT_NE(shadow, nullptr);
		EXPECT_EQ(shadow->color(), QColor(0, 0, 0, 48));
		EXPECT_EQ(shadow->offset(), QPointF(0, 10));
		EXPECT_EQ(shadow->blurRadius(), 40);

		auto *bar = dialog->findChild<CTitleBar *>();
		ASSERT_NE(bar, nullptr);
		EXPECT_EQ(bar->styleSheet(), QString::fromUtf8(c.bar_style));
		EXPECT_EQ(bar->maximumHeight(), 30);
		auto *title = bar->findChild<QLabel *>("title_text");
		if (title) {
			EXPECT_EQ(title->text(), QString::fromUtf8(c.title));
			EXPECT_EQ(title->styleSheet(), CWndSourceBase::LabelStyle(14, 500, "212,212,212,0.9"));
		}

		QToolButton *ok = ButtonWithText(dialog.get(), c.confirm);
		ASSERT_NE(ok, nullptr);
		EXPECT_EQ(ok->size(), c.confirm_size);
		EXPECT_EQ(ok->cursor().shape(), Qt::PointingHandCursor);
		// The expected text comes from the same function the dialog is expected to use, so this
		// checks which flags were chosen. The content of the style is checked in
		// StylesFillTheirTemplates.
		EXPECT_EQ(ok->styleSheet(),
			  CWndSourceBase::ConfirmButtonStyle(c.border_line, c.cn_family));
	}
}

TEST(CWndSourceBase, OnlyTheConfirmButtonAccepts)
{
	for (const FrameCase &c : FrameCases()) {
		// Only a null function skips a row. The empty lambdas of the window capture and game
		// dialogs still count as set, so those dialogs are run and must accept without any input.
		if (!c.fill)
			continue; // the play list's rows need the media source (its own tests)
		SCOPED_TRACE(c.dialog);
		std::unique_ptr<CWndSourceBase> dialog(c.make());
		c.fill(dialog.get());
		// The input is filled before the first run, so the title bar must reject even when there
		// is something to confirm. The same dialog then runs a second time, which shows that a
		// rejected dialog can be opened again and still accepts.
		EXPECT_EQ(RunDialog(*dialog, CloseByTitleBar), QDialog::Rejected);
		EXPECT_EQ(RunDialog(*dialog, [&c](QWidget *d) { ButtonWithText(d, c.confirm)->click(); }),
			  QDialog::Accepted);
	}
}

TEST(CWndSourceBase, StylesFillTheirTemplates)
{
	// The colour argument goes between the parentheses of rgba as it stands, so it must carry all
	// four parts, alpha included.
	EXPECT_EQ(CWndSourceBase::LabelStyle(12, 500, "212,212,212,0.9"),
		  "font-size:12px;font-family:Microsoft YaHei;font-weight:500;color:rgba(212,212,212,"
		  "0.9);line-height:24px;background-color:rgba(0,0,0,0);");
	const QString with = CWndSourceBase::ConfirmButtonStyle(true);
	const QString without = CWndSourceBase::ConfirmButtonStyle(false);
	EXPECT_TRUE(with.contains("stop:0 #454545,stop:0.5 #505050);"));
	EXPECT_TRUE(with.contains("border-width:1px;"));
	EXPECT_FALSE(without.contains("border-width:1px;"));
	// The drop-down list scrolls with the shared scroll bar style, which has to be contained in
	// the combo style unchanged.
	EXPECT_TRUE(CWndSourceBase::ComboStyle().contains(CWndSourceBase::ScrollBarStyle()));
}

namespace
{

// Counts the dialogs that still exist, shown or hidden. The chooser is not found through the
// common base, so it is matched by class name, which also works without its declaration.
int LiveDialogs()
{
	int count = 0;
	for (QWidget *w : QApplication::topLevelWidgets())
		if (qobject_cast<CWndSourceBase *>(w) || w->inherits("ChoseSourceDlg"))
			++count;
	return count;
}

// deleteLater only posts an event, which waits for an event loop that the test body does not run.
// Sending the pending deletions by hand makes the count afterwards meaningful; the null receiver
// covers all objects.
void DeleteLater()
{
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(SourceDialogs, AnswersAreTheCallersAndEveryDialogIsFreed)
{
	SourceDialogs seam;
	// Counting against a starting value keeps dialogs left alive by something else from disturbing
	// the result.
	const int before = LiveDialogs();

	widgettest::answer_next_modal(CloseByTitleBar);
	EXPECT_EQ(seam.EditSourceData("CWndSourceNetVideo", nullptr, nullptr), nullptr);
	DeleteLater();
	EXPECT_EQ(LiveDialogs(), before);

	// The input stays with the caller: this DataPtr releases it at the end of the test, whether or
	// not the dialog accepts.
	DataPtr in(zub_data_create());
	zub_data_set_string(in.get(), "url", "rtmp://127.0.0.1/live/a");
	widgettest::answer_next_modal([](QWidget *d) { ButtonWithText(d, "添加视频")->click(); });
	DataPtr out(seam.EditSourceData("CWndSourceNetVideo", in.get(), nullptr));
	ASSERT_NE(out, nullptr);
	// The dialog is destroyed before the url is read, so an answer that still belonged to it would
	// be gone by then.
	DeleteLater();
	EXPECT_EQ(LiveDialogs(), before);
	EXPECT_STREQ(zub_data_get_string(out.get(), "url"), "rtmp://127.0.0.1/live/a")
	    << "the answer outlives its dialog";

	// Zero is a real kind, so -1 is used to show that a rejected chooser leaves the caller's
	// variable untouched.
	int type = -1;
	widgettest::answer_next_modal(
	    [](QWidget *d) { d->findChild<QToolButton *>("close_btn")->click(); });
	EXPECT_FALSE(seam.ChooseSourceType(nullptr, type));
	EXPECT_EQ(type, -1);
	DeleteLater();
	EXPECT_EQ(LiveDialogs(), before);

	// No reply is arranged for this call, since an unknown class name must return null without
	// running a dialog.
	EXPECT_EQ(seam.EditSourceData("CWndSourceUnknown", nullptr, nullptr), nullptr)
	    << "a class without a dialog opens nothing";
}

TEST(CreateWrapLabel, FixedSizeTextStyleAndWordWrap)
{
	const QString style = CWndSourceBase::LabelStyle(12, 400, "212,212,212,0.8");
	// The label comes back without a parent, so the caller must delete it or give it one; the
	// unique_ptr does so here.
	std::unique_ptr<QLabel> label(
	    CreateWrapLabel(300, 34, QString::fromUtf8("说明 a long line that wraps"), style));
	EXPECT_EQ(label->minimumSize(), QSize(300, 34));
	EXPECT_EQ(label->maximumSize(), QSize(300, 34));
	EXPECT_EQ(label->text(), QString::fromUtf8("说明 a long line that wraps"));
	EXPECT_EQ(label->styleSheet(), style);
	EXPECT_TRUE(label->wordWrap());
	EXPECT_EQ(label->parent(), nullptr);
}

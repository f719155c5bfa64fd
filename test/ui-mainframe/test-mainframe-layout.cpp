/* The main window's face on the program's Xvfb: the widget tree with its sizes, texts,
 * colours and places; the frameless edges driven by mouse events (regions, cursors, the
 * drag minimum, the regions after a release); the title bar's buttons, Alt+F4 with and
 * without a signed-in account, the exit dialog's answers, and the menu's about, feedback
 * (plain text, accepted or refused) and academy entries. */
#include "mainframe-test.h"
#include "pk-api.h"

#include "dialogs/media-setting.h"
#include "models/status-line.h"
#include "seams/account-calls.h"

#include "basic-preview.h"
#include "chat-room-manager.h"
#include "exit-tip-dlg.h"
#include "main-title-bar.h"
#include "source-tree.h"
#include "tavi-message-box.h"
#include "window-kit-hooks.h"
#include "wnd-about.h"
#include "wnd-duration.h"
#include "wnd-feedback.h"
#include "zub-app.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <util/platform.h>

#include <sys/sysinfo.h>

#include <thread>

using namespace mainframetest;

namespace
{

/* The academy page's opener, in place of the desktop's browser. */
class UrlCatcher : public QObject
{
	Q_OBJECT

      public:
	QList<QUrl> opened;

      public slots:
	// Has to be a slot taking a QUrl, because QDesktopServices calls its handler by name.
	void open(const QUrl &url) { opened.append(url); }
};

// The origin hook is a plain function without a context, so the test passes the origin through
// this variable and can change it between two menu choices.
QString webOrigin;
QString TestWebOrigin()
{
	return webOrigin;
}

/* A mouse move over the window at pos, through the application (its filters first). */
void MoveTo(QWidget *window, const QPoint &pos)
{
	// The deepest child under the point gets the event, as with a real mouse. Where there is no
	// child, the window itself gets it.
	QWidget *target = window->childAt(pos);
	if (!target)
		target = window;
	// Carries no pressed button, even in the middle of a drag, so the window's resizing has to
	// follow its own m_dragging state. sendEvent delivers at once, so region and cursor can be
	// checked right after the call.
	QMouseEvent move(QEvent::MouseMove, target->mapFrom(window, pos), window->mapToGlobal(pos),
			 Qt::NoButton, Qt::NoButton, Qt::NoModifier);
	QApplication::sendEvent(target, &move);
}

/* The label texts of the widget's labels, tool buttons and check boxes. */
QStringList TextsOf(QWidget *widget)
{
	QStringList texts;
	// The search goes through the whole subtree and takes hidden widgets too.
	for (QLabel *label : widget->findChildren<QLabel *>())
		texts << label->text();
	for (QToolButton *button : widget->findChildren<QToolButton *>())
		texts << button->text();
	return texts;
}

ExitChoice scriptedExit;
int exitAsked = 0;
// Takes the exit dialog's place through SetExitTipCall: it opens nothing, counts the question and
// gives the scripted answer.
ExitChoice ScriptedExit(QWidget *)
{
	exitAsked++;
	return scriptedExit;
}

std::string feedbackSent;
// -1 leaves the answer at its default kind, which the window tells as no connection; 0 is
// accepted; another value, such as 1001, is a refusal carrying that code and feedbackMessage.
int feedbackResult = 0;
std::string feedbackMessage;
ServiceAnswer ScriptedFeedback(const std::string &text)
{
	feedbackSent = text;
	ServiceAnswer answer;
	if (feedbackResult != -1) {
		answer.kind =
		    feedbackResult == 0 ? ServiceAnswer::Accepted : ServiceAnswer::Refused;
		answer.ec = feedbackResult;
		answer.em = feedbackMessage;
	}
	return answer;
}

} // namespace

class MainFrameLayout : public MainFrameTest
{
      protected:
	// Starts the core, builds the window and gives it the 1200 x 900 size the layout figures rest
	// on. The geometry is applied by the X server later, hence the wait for the size and 200 ms
	// more for the layouts to settle.
	void Load()
	{
		ASSERT_TRUE(StartCore());
		Build();
		ASSERT_EQ(Init(), "");
		window->setGeometry(40, 30, 1200, 900);
		ASSERT_TRUE(WaitFor(
		    [this] { return window->isVisible() && window->size() == QSize(1200, 900); }));
		WaitFor([] { return false; }, 200);
	}
	// Maps to the window's coordinates, so widgets at different depths of the tree can be compared
	// with each other.
	QRect InWindow(QWidget *w) const { return QRect(w->mapTo(window, QPoint()), w->size()); }
};

TEST_F(MainFrameLayout, TheTreeHasTheTablesSizesTextsColoursAndPlaces)
{
	Load();
	EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
	EXPECT_FALSE(window->windowIcon().isNull());

	ASSERT_NE(window->m_titleBar, nullptr);
	EXPECT_EQ(window->m_titleBar->height(), 45);
	EXPECT_EQ(InWindow(window->m_titleBar).topLeft(), QPoint(0, 0));
	EXPECT_EQ(window->m_titleBar->width(), 1200);

	ZUBBasicPreview *preview = window->findChild<ZUBBasicPreview *>("preview");
	ASSERT_EQ(preview, window->m_preview);
	EXPECT_EQ(preview->minimumSize(), QSize(320, 320));
	EXPECT_EQ(preview->focusPolicy(), Qt::ClickFocus);
	EXPECT_EQ(preview->contextMenuPolicy(), Qt::CustomContextMenu);
	EXPECT_TRUE(preview->hasMouseTracking());
	EXPECT_FALSE(preview->fixedZoom);
	EXPECT_EQ(preview->actions().size(), 4) << "the nudge keys";

	/* Left column: 240 wide from the left edge, 8 below the title bar. */
	const QRect left = InWindow(window->m_leftColumn);
	EXPECT_EQ(left.topLeft(), QPoint(0, 45 + 8));
	EXPECT_EQ(left.width(), 240);
	// QRect::bottom() is the last row inside the rectangle, so a margin of 8 below the column
	// gives 900 - 8 - 1 = 891. The same -1 and +1 appear in the other edge checks.
	EXPECT_EQ(left.bottom(), 900 - 8 - 1);
	EXPECT_TRUE(window->m_leftColumn->styleSheet().contains("#342d3d"));
	const QStringList leftTexts = TextsOf(window->m_leftColumn);
	for (const char *text : {"切换横/竖屏模式", "添加素材", "  直播工具"})
		EXPECT_TRUE(leftTexts.contains(QString::fromUtf8(text))) << text;
	EXPECT_EQ(window->m_orientationButton->size(), QSize(30, 30));
	EXPECT_EQ(window->m_orientationButton->cursor().shape(), Qt::PointingHandCursor);
	EXPECT_EQ(window->m_addButton->geometry(), QRect(70, 0, 100, 36));
	EXPECT_TRUE(window->m_addButtonHidden->isHidden());
	EXPECT_TRUE(window->m_sceneList->isHidden());
	EXPECT_TRUE(window->m_sourceList->isVisible());
	EXPECT_EQ(window->m_sourceList->selectionMode(), QAbstractItemView::ExtendedSelection);
	QWidget *card = window->findChild<QWidget *>("sourcesCard");
	ASSERT_NE(card, nullptr);
	EXPECT_TRUE(card->styleSheet().contains("#26232c"));
	QLabel *toolsTitle = window->findChild<QLabel *>("liveToolsTitle");
	ASSERT_NE(toolsTitle, nullptr);
	EXPECT_EQ(toolsTitle->size(), QSize(240, 36));

	/* Centre: the preview 10 right of the left column, the bottom bar 4 below it. */
	const QRect pv = InWindow(preview);
	const QRect bottom = InWindow(window->m_bottomBar);
	EXPECT_EQ(pv.left(), 240 + 10);
	EXPECT_EQ(pv.top(), 45 + 8);
	EXPECT_EQ(bottom.height(), 110);
	EXPECT_EQ(bottom.top(), pv.bottom() + 1 + 4);
	EXPECT_EQ(bottom.bottom(), 900 - 8 - 1);
	EXPECT_EQ(bottom.left(), pv.left());
	EXPECT_EQ(bottom.width(), pv.width());

	/* Right column: 250 wide, 8 from the right edge, 10 right of the preview. */
	const QRect right = InWindow(window->m_rightColumn);
	EXPECT_EQ(right.width(), 250);
	EXPECT_EQ(right.right(), 1200 - 8 - 1);
	// The column covers 942 to 1191, so the preview's last pixel column is 931 and its width 682.
	// The preview takes what the two fixed columns and the gaps leave.
	EXPECT_EQ(right.left(), pv.right() + 1 + 10);

	/* The bottom bar's buttons, labels and status strip. */
	QToolButton *record = window->findChild<QToolButton *>("recordButton");
	QToolButton *live = window->findChild<QToolButton *>("liveButton");
	ASSERT_EQ(record, window->m_recordButton);
	ASSERT_EQ(live, window->m_liveButton);
	EXPECT_EQ(record->size(), QSize(77, 44));
	EXPECT_EQ(record->text(), QString::fromUtf8("录制视频"));
	EXPECT_EQ(record->toolTip(), QString::fromUtf8("点击开始录制"));
	EXPECT_EQ(window->m_recordTimeLabel->text(), "00:00:00");
	EXPECT_EQ(window->m_recordTimeLabel->height(), 20);
	EXPECT_TRUE(window->m_recordTimeLabel->isHidden());
	EXPECT_EQ(window->m_recordIndicator->text(), QString::fromUtf8("录制中"));
	EXPECT_EQ(window->m_recordIndicator->height(), 17);
	EXPECT_TRUE(window->m_recordIndicator->isHidden());
	EXPECT_EQ(live->size(), QSize(100, 44));
	EXPECT_EQ(live->text(), QString::fromUtf8("开始直播"));
	EXPECT_EQ(InWindow(live).right(), bottom.right() - 15) << "the row's right margin";
	EXPECT_EQ(InWindow(live).left() - InWindow(record).right() - 1, 10);
	/* The placeholder until the first tick, then the idle figures: the same shape. */
	EXPECT_TRUE(QRegularExpression(QString::fromUtf8(
					   "^网络:流畅  码率:0kbps 帧率:\\d+\\.\\d\\dfps  CPU:\\d\\d+\\.\\d\\d%  "
					   "内存:\\d\\d+\\.\\d\\d%$"))
			.match(window->m_statusLabel->text())
			.hasMatch())
	    << window->m_statusLabel->text().toStdString();
	EXPECT_EQ(window->m_statusLabel->size(), QSize(500, 18));
	EXPECT_EQ(InWindow(window->m_statusLabel).right(), bottom.right() - 8);
	EXPECT_TRUE(window->m_bottomBar->styleSheet().contains("#26232c"));
	EXPECT_EQ(window->m_liveDuration->size(), QSize(100, 20));
	// A direct child of the window and not of a column, so it can float over the preview.
	EXPECT_EQ(window->m_liveDuration->parentWidget(), window);
	EXPECT_EQ(window->m_micIndicator->size(), QSize(20, 16));

	/* The lock action and the names the window answers to. */
	ASSERT_NE(window->actionLockPreview, nullptr);
	EXPECT_EQ(window->actionLockPreview->objectName(), "actionLockPreview");
	EXPECT_TRUE(window->actionLockPreview->isCheckable());
	EXPECT_FALSE(window->actionLockPreview->isChecked());
	zub_data_t *games = window->m_gamesData;
	ASSERT_NE(games, nullptr);
	for (const char *name : {"games_setting", "games_groups"}) {
		// The getter adds a reference, which has to be given back for each object.
		zub_data_t *obj = zub_data_get_obj(games, name);
		EXPECT_NE(obj, nullptr) << name;
		zub_data_release(obj);
	}
}

/* The start and record buttons wear their dark looks from the first show, the same as
 * after a show or a recording ends. */
TEST_F(MainFrameLayout, TheBottomButtonsLookTheSameBeforeAndAfterAStop)
{
	Load();
	// Kept from before the state change, since the check below wants the whole style sheet equal
	// and not just its colour.
	const QString live = window->m_liveButton->styleSheet();
	const QString record = window->m_recordButton->styleSheet();
	EXPECT_TRUE(live.contains("#454545")) << live.toStdString();
	EXPECT_TRUE(record.contains("background:transparent")) << record.toStdString();
	window->UpdateLiveButton(3);
	EXPECT_EQ(window->m_liveButton->styleSheet(), live);
}

/* Without a show the status line tells the machine's real loads, and a stopped show's
 * figures do not stay on it. */
TEST_F(MainFrameLayout, TheIdleStatusLineIsRealAndReplacesTheLastShowsFigures)
{
	Load();
	const QRegularExpression idle(QString::fromUtf8(
	    "^网络:流畅  码率:0kbps 帧率:[0-9.]+fps  CPU:[0-9.]+%  内存:([0-9.]+)%$"));
	// Called directly, so the test does not depend on when the window's own timer ticks.
	window->UpdateDuration();
	const QString text = window->m_statusLabel->text();
	const QRegularExpressionMatch match = idle.match(text);
	ASSERT_TRUE(match.hasMatch()) << text.toStdString();
	struct sysinfo info = {};
	ASSERT_EQ(sysinfo(&info), 0);
	// The same calculation on figures read by the test itself. The total is counted in units of
	// mem_unit bytes and widened to 64 bits before the multiplication, so it can't overflow. The
	// two readings are taken at different moments, hence the tolerance of 5 points.
	const double memory = status_line::MemoryLoad(uint64_t(info.totalram) * info.mem_unit,
						      os_get_sys_free_size());
	EXPECT_NEAR(match.captured(1).toDouble(), memory, 5.0) << text.toStdString();

	/* A show keeps the memory load beside its push figures. */
	window->m_bStreaming = true;
	window->m_liveClockShown = true;
	window->UpdateDuration();
	const QRegularExpressionMatch live =
	    QRegularExpression(QString::fromUtf8("^网络:\\S+  码率:[0-9]+kbps 帧率:[0-9.]+fps  "
						 "CPU:[0-9.]+%  内存:([0-9.]+)%$"))
		.match(window->m_statusLabel->text());
	ASSERT_TRUE(live.hasMatch()) << window->m_statusLabel->text().toStdString();
	EXPECT_NEAR(live.captured(1).toDouble(), memory, 5.0);
	window->m_bStreaming = false;
	// The idle line must be back without another UpdateDuration() call, so the button update has
	// to refresh the status line itself.
	window->UpdateLiveButton(3);
	EXPECT_TRUE(idle.match(window->m_statusLabel->text()).hasMatch())
	    << window->m_statusLabel->text().toStdString();
}

TEST_F(MainFrameLayout, RegionsShowTheirCursorsAndADragKeepsTheMinimum)
{
	Load();
	window->setGeometry(50, 50, 1000, 700);
	ASSERT_TRUE(WaitFor([this] { return window->geometry() == QRect(50, 50, 1000, 700); }));
	// The hit rectangles are brought up to date at a mouse release, so this one, away from the
	// edges, fits them to the new size before they are read.
	QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(500, 500));
	// The right strip is 3 wide: 1000 - 3 = 997. The list starts at 0 while region 0 means no
	// edge, so entry 3 belongs to region 4.
	EXPECT_EQ(window->m_hitRects[3], QRect(997, 42, 3, 694)) << "recomputed at the release";

	// Region 0 is inside the window, 1 to 8 run clockwise from the top left corner. Corners win
	// over edges: (998, 43) and (998, 698) lie in the right strip as well, yet give 3 and 5. The
	// upper corners answer at y 43, and (1, 1) gives 0.
	const struct {
		QPoint pos;
		int region;
		Qt::CursorShape cursor;
	} cases[] = {
	    {{1, 1}, 0, Qt::ArrowCursor},       {{1, 43}, 1, Qt::SizeFDiagCursor},
	    {{500, 1}, 2, Qt::SizeVerCursor},   {{998, 43}, 3, Qt::SizeBDiagCursor},
	    {{998, 300}, 4, Qt::SizeHorCursor}, {{998, 698}, 5, Qt::SizeFDiagCursor},
	    {{500, 698}, 6, Qt::SizeVerCursor}, {{1, 698}, 7, Qt::SizeBDiagCursor},
	    {{1, 300}, 8, Qt::SizeHorCursor},   {{600, 400}, 0, Qt::ArrowCursor},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.region);
		MoveTo(window, c.pos);
		EXPECT_EQ(window->m_hitRegion, c.region);
		EXPECT_EQ(window->cursor().shape(), c.cursor);
	}

	/* A press over a control away from the edges still reaches the control. */
	int clicks = 0;
	// The window watches mouse events for its edges before the controls get them; the count shows
	// that it passes an ordinary press on.
	QObject::connect(window->m_addButton, &QToolButton::clicked, [&clicks] { clicks++; });
	QTest::mouseClick(window->m_addButton, Qt::LeftButton);
	EXPECT_EQ(clicks, 1);

	/* The left edge dragged 700 to the right: 534 wide at the current left edge. */
	MoveTo(window, QPoint(1, 300));
	// The drag would leave 1000 - 700 = 300, under the minimum of 534, so the width stops there.
	// The left edge stays at 50 instead of moving right with the mouse.
	QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(1, 300));
	EXPECT_TRUE(window->m_dragging);
	MoveTo(window, QPoint(701, 300));
	EXPECT_TRUE(WaitFor([this] { return window->geometry() == QRect(50, 50, 534, 700); }))
	    << window->geometry().x() << "," << window->geometry().width();
	QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(1, 300));
	EXPECT_FALSE(window->m_dragging);
	EXPECT_EQ(window->m_hitRegion, 0);
	// 534 - 3 = 531, so the strip moved with the new right edge.
	EXPECT_EQ(window->m_hitRects[3], QRect(531, 42, 3, 694)) << "recomputed at the release";

	/* The bottom-right corner dragged far inwards: never below 534 x 346. */
	MoveTo(window, QPoint(532, 698));
	// Stops the test if the corner was missed, because the drag below would then prove nothing
	// about the minimum.
	ASSERT_EQ(window->m_hitRegion, 5);
	QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(532, 698));
	MoveTo(window, QPoint(100, 100));
	EXPECT_TRUE(WaitFor([this] { return window->geometry() == QRect(50, 50, 534, 346); }))
	    << window->geometry().width() << "x" << window->geometry().height();
	QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
	// Entry 4 is the bottom right corner, a 3 x 3 square at 534 - 3 and 346 - 3.
	EXPECT_EQ(window->m_hitRects[4], QRect(531, 343, 3, 3));
}

TEST_F(MainFrameLayout, TitleBarButtonsMinimiseAndToggleMaximise)
{
	Load();
	// The same slot both maximises and restores. The state changes when the window manager
	// answers, so each step is waited for.
	QMetaObject::invokeMethod(window->m_titleBar, "OnMax");
	EXPECT_TRUE(WaitFor([this] { return window->isMaximized(); }));
	QMetaObject::invokeMethod(window->m_titleBar, "OnMax");
	EXPECT_TRUE(WaitFor([this] { return !window->isMaximized(); }));
	QMetaObject::invokeMethod(window->m_titleBar, "OnMin");
	EXPECT_TRUE(WaitFor([this] { return window->isMinimized(); }));
	// Brings the window back from minimised before the dialogs below are opened over it.
	window->showNormal();

	/* Settings: refused while live, otherwise the media settings dialog, run modally. */
	window->m_bStreaming = true;
	AnsweredBox box =
	    AnswerNextBox([this] { QMetaObject::invokeMethod(window->m_titleBar, "OnSetting"); });
	EXPECT_TRUE(box.text.contains(QString::fromUtf8("请关闭直播再打开设置")));
	EXPECT_TRUE(box.text.contains(QString::fromUtf8("注意")));
	window->m_bStreaming = false;
	bool settingsShown = false;
	QTimer poll;
	QObject::connect(&poll, &QTimer::timeout, [&]() {
		// Looks at the active modal widget and not at the list of windows, so a settings dialog
		// shown without being modal would not be found and the check would fail.
		auto *dialog = qobject_cast<mediaSetting *>(QApplication::activeModalWidget());
		if (!dialog || settingsShown)
			return;
		settingsShown = true;
		dialog->findChild<QPushButton *>("btn_close")->click();
	});
	poll.start(20);
	// Does not return until the dialog is closed, which the timer does from inside the dialog's
	// loop.
	QMetaObject::invokeMethod(window->m_titleBar, "OnSetting");
	poll.stop();
	EXPECT_TRUE(settingsShown);

	/* The account getters by name. */
	chatRoomManager::get_instance().SetTaviid("7001");
	QString id;
	ASSERT_TRUE(QMetaObject::invokeMethod(window, "GetTaviId", Q_RETURN_ARG(QString, id)));
	EXPECT_EQ(id, "7001");
	EXPECT_EQ(window->property("taviid").toString(), "7001");
	const QMetaObject *meta = window->metaObject();
	// The index of the class's first own property, after the inherited ones. The three are checked
	// by position, so their order of declaration matters too.
	const int first = meta->propertyOffset();
	ASSERT_GE(meta->propertyCount(), first + 3);
	EXPECT_STREQ(meta->property(first).name(), "token");
	EXPECT_STREQ(meta->property(first + 1).name(), "taviid");
	EXPECT_STREQ(meta->property(first + 2).name(), "roomid");
	// The manager is a singleton that outlives the window, so the account is taken back for the
	// tests that follow.
	chatRoomManager::get_instance().SetTaviid("");
}

TEST_F(MainFrameLayout, AltF4ClosesAtOnceSignedOutAndRefusesWhileLiveOrRecording)
{
	Load();
	const struct {
		bool streaming, recording;
		const char *text;
	} refusals[] = {{true, false, "请先关闭直播后退出"}, {false, true, "请先关闭录制后退出"}};
	for (const auto &r : refusals) {
		window->m_bStreaming = r.streaming;
		window->m_recording = r.recording;
		// The key goes to the preview and not to the window: Alt+F4 has to work whichever child
		// has the focus.
		const AnsweredBox box = AnswerNextBox(
		    [this] { QTest::keyClick(window->m_preview, Qt::Key_F4, Qt::AltModifier); });
		EXPECT_TRUE(box.text.contains(QString::fromUtf8(r.text))) << r.text;
		EXPECT_TRUE(window->isVisible());
	}
	window->m_bStreaming = false;
	window->m_recording = false;

	// Nobody is signed in, so no exit dialog comes and the window closes at once.
	QTest::keyClick(window, Qt::Key_F4, Qt::AltModifier);
	EXPECT_TRUE(log.has(LOG_DEBUG, "alt + f4"));
	EXPECT_TRUE(WaitFor([this] { return !window->isVisible(); }));
	EXPECT_TRUE(log.has(LOG_INFO, "closeEvent"));
}

TEST_F(MainFrameLayout, SignedInTheExitDialogDecidesAndLogOutEmptiesTheSavedCode)
{
	config_set_string(Global(), "General", "taviCode", "saved-code");
	// Set before Load(), so the window is built with the account already signed in.
	chatRoomManager::get_instance().SetLoginStatus(true);
	Load();
	SetExitTipCall(ScriptedExit);
	exitAsked = 0;

	// A cancelled dialog must win over its second field: the window stays and the saved code is
	// kept.
	scriptedExit = ExitChoice{false, true};
	QMetaObject::invokeMethod(window->m_titleBar, "OnClose");
	EXPECT_EQ(exitAsked, 1);
	EXPECT_TRUE(window->isVisible()) << "cancelled";
	EXPECT_STREQ(config_get_string(Global(), "General", "taviCode"), "saved-code");

	// This answer closes the window and empties the saved code.
	scriptedExit = ExitChoice{true, false};
	QTest::keyClick(window->m_preview, Qt::Key_F4, Qt::AltModifier);
	EXPECT_EQ(exitAsked, 2);
	EXPECT_TRUE(WaitFor([this] { return !window->isVisible(); }));
	EXPECT_STREQ(config_get_string(Global(), "General", "taviCode"), "");
	// Reads the file itself, so the emptied code must have been written to disk and not just
	// changed in memory; the key stays, with nothing after the equals sign.
	EXPECT_NE(FileText("tavi/global.ini").find("taviCode=\n"), std::string::npos);

	// The dialog call and the login state are shared by the whole process, so both are put back.
	SetExitTipCall(nullptr);
	chatRoomManager::get_instance().SetLoginStatus(false);
}

TEST_F(MainFrameLayout, SignedInTheSessionsExitDialogIsAskedAndItsCancelKeepsTheWindow)
{
	chatRoomManager::get_instance().SetLoginStatus(true);
	Load();
	// With no replacement set, the question goes to the real ExitTipDlg.
	SetExitTipCall(nullptr);

	bool asked = false;
	QTimer canceller;
	QObject::connect(&canceller, &QTimer::timeout, [&] {
		for (QWidget *top : QApplication::topLevelWidgets()) {
			auto *dialog = qobject_cast<ExitTipDlg *>(top);
			// Picks the cancel button of a visible exit dialog; another window, a hidden dialog or
			// a missing button leaves null and the search goes on at the next tick.
			auto *cancel = dialog && dialog->isVisible()
					       ? dialog->findChild<QAbstractButton *>("cancle_btn")
					       : nullptr;
			if (cancel) {
				asked = true;
				// Stopped before the click, so no further tick can press a button of a dialog that
				// is closing.
				canceller.stop();
				cancel->click();
				return;
			}
		}
	});
	canceller.start(20);
	QMetaObject::invokeMethod(window->m_titleBar, "OnClose");
	canceller.stop();

	EXPECT_TRUE(asked);
	EXPECT_TRUE(window->isVisible());
	chatRoomManager::get_instance().SetLoginStatus(false);
}

TEST_F(MainFrameLayout, TheMenuRunsAboutFeedbackAsPlainTextAndOnlyTheServicesAcademyPage)
{
	Load();
	SetSendFeedbackCall(ScriptedFeedback);
	// Sends the menu's signal with an action that carries just the text, because the window
	// chooses by text. The action dies when the lambda returns, so the handler has to finish with
	// it during the call.
	auto trigger = [this](const char *text) {
		QAction action(QString::fromUtf8(text), nullptr);
		emit window->m_titleBar->OnMenuTriggered(&action);
	};

	/* About: runs modally, also while live. */
	window->m_bStreaming = true;
	bool aboutSeen = false;
	QTimer closer;
	QObject::connect(&closer, &QTimer::timeout, [&aboutSeen] {
		for (QWidget *w : QApplication::topLevelWidgets())
			if (auto *about = qobject_cast<CWndAbout *>(w);
			    about && about->isVisible()) {
				aboutSeen = true;
				about->reject();
			}
	});
	closer.start(20);
	trigger("关于");
	closer.stop();
	EXPECT_TRUE(aboutSeen);
	window->m_bStreaming = false;

	/* Feedback: the dialog's text goes to the service; a failure is told over the dialog,
	 * which keeps the text, with what failed and the service's words as they are. */
	const struct {
		int result;
		const char *message;
		const char *shown;
		const char *shot; /* the screenshot kept among the artifacts, or null */
	} answers[] = {
	    {0, "", "已发送给客服，后续有进展将会通过TaviAPP和您联系。", nullptr},
	    {1001, "<b>busy</b> &amp; later",
	     "意见反馈提交失败（错误代码：1001）：<b>busy</b> &amp; later", nullptr},
	    {-1, "", "意见反馈提交失败，无法连接到服务器，请检查网络后重试", "feedback-failed.png"},
	    {7, "", "意见反馈提交失败（错误代码：7），请稍后重试", nullptr},
	};
	for (const auto &a : answers) {
		SCOPED_TRACE(a.result);
		feedbackResult = a.result;
		feedbackMessage = a.message;
		feedbackSent.clear();
		QString shown, kept;
		Qt::TextFormat format = Qt::AutoText;
		bool sent = false, told = false;
		QTimer answer;
		// Plays the user over several ticks. The first types the text and presses OK, a later one
		// reads and closes the message box, and the next finds the dialog still open after a
		// failure, reads the text it kept and gives up.
		QObject::connect(&answer, &QTimer::timeout, [&] {
			for (QWidget *w : QApplication::topLevelWidgets()) {
				if (!w->isVisible())
					continue;
				if (auto *feedback = qobject_cast<CWndFeedBack *>(w)) {
					/* Sent once; after a failure the host gives up. */
					if (!sent) {
						sent = true;
						feedback->findChild<QTextEdit *>()->setPlainText(
						    "the <i>preview</i> stutters");
						feedback->on_ok_clicked();
					} else if (told) {
						kept = feedback->GetText();
						feedback->reject();
					}
				} else if (auto *box = qobject_cast<TAVIMessageBox *>(w)) {
					told = true;
					QLabel *content = box->findChild<QLabel *>("content_lb");
					// Line breaks are taken out, so the expected sentences can be written on one
					// line wherever the box breaks them.
					shown = content->text().remove('\n');
					format = content->textFormat();
					if (a.shot) {
						QDir().mkpath(TAVI_ARTIFACT_DIR);
						EXPECT_TRUE(box->grab().save(
						    QString(TAVI_ARTIFACT_DIR "/") + a.shot));
					}
					box->close();
				}
			}
		});
		answer.start(20);
		trigger("意见反馈");
		answer.stop();
		// The typed tags reach the service as characters, not as formatting.
		EXPECT_EQ(feedbackSent, "the <i>preview</i> stutters");
		EXPECT_EQ(shown, QString::fromUtf8(a.shown));
		if (a.result != 0) {
			// The failure text can hold the service's own words, such as "<b>busy</b>", which must
			// be shown literally and not as rich text.
			EXPECT_EQ(format, Qt::PlainText);
			EXPECT_EQ(kept, "the <i>preview</i> stutters") << "the text stays";
		}
	}
	SetSendFeedbackCall(nullptr);

	/* The academy: only on the service's own https web host, with the page's path. */
	UrlCatcher catcher;
	// Both schemes are caught, so a page opened with plain http would be counted as well and no
	// desktop browser starts.
	QDesktopServices::setUrlHandler("https", &catcher, "open");
	QDesktopServices::setUrlHandler("http", &catcher, "open");
	SetLiveWebOriginHook(TestWebOrigin);
	// The http origin and the empty one open nothing; the last gives the one address caught. Its
	// path and fragment come from the window.
	for (const char *origin : {"http://127.0.0.1:8080", "", "https://127.0.0.1:4443"}) {
		webOrigin = origin;
		trigger("直播学院");
	}
	ASSERT_EQ(catcher.opened.size(), 1);
	EXPECT_EQ(catcher.opened[0].toString(),
		  "https://127.0.0.1:4443/fep/tavi/fe-live-projects/live-college/index.html#/");
	trigger("nothing of the menu");
	EXPECT_EQ(catcher.opened.size(), 1);
	// The handlers point at the local catcher, so they are removed before it goes out of scope.
	QDesktopServices::unsetUrlHandler("https");
	QDesktopServices::unsetUrlHandler("http");
	SetLiveWebOriginHook(nullptr);
}

TEST_F(MainFrameLayout, TheFeedbackDialogKeepsTheTextUntilTheServiceTakesIt)
{
	Load();
	// Static, because the scripted service below is a lambda without captures. They are cleared
	// first, as statics keep their contents if the test is run again in the same process.
	static std::vector<std::string> sent;
	static std::vector<std::thread::id> senders;
	sent.clear();
	senders.clear();
	/* The service refuses the first try with an HTTP status and takes the second. */
	SetSendFeedbackCall([](const std::string &text) {
		sent.push_back(text);
		senders.push_back(std::this_thread::get_id());
		ServiceAnswer answer;
		// The text is added before this test, so a size of 1 means the first try. The status 404
		// is set both times but shows only with the HttpStatus kind.
		answer.kind =
		    sent.size() == 1 ? ServiceAnswer::HttpStatus : ServiceAnswer::Accepted;
		answer.http_status = 404;
		return answer;
	});
	std::vector<QString> boxes;
	std::vector<QString> texts_under_boxes;
	QTimer host;
	QObject::connect(&host, &QTimer::timeout, [&] {
		if (auto *box = qobject_cast<TAVIMessageBox *>(QApplication::activeModalWidget())) {
			boxes.push_back(
			    box->findChild<QLabel *>("content_lb")->text().remove('\n'));
			// Records the dialog's text while a box is up. The final check expects a single entry,
			// so the dialog must still be visible under the failure box and gone when the success
			// box comes.
			for (QWidget *w : QApplication::topLevelWidgets())
				if (auto *feedback = qobject_cast<CWndFeedBack *>(w);
				    feedback && feedback->isVisible())
					texts_under_boxes.push_back(feedback->GetText());
			box->close();
			return;
		}
		auto *feedback = qobject_cast<CWndFeedBack *>(QApplication::activeModalWidget());
		// The sending state is asked before the list is read, because the list is filled on
		// another thread while a text is on its way. Two sent texts end the script.
		if (!feedback || feedback->IsSending() || sent.size() >= 2)
			return;
		// Typed just once: the second try sends what the dialog kept, so two equal texts in the
		// list prove that the failure did not empty it.
		if (feedback->GetText().isEmpty())
			feedback->findChild<QTextEdit *>()->setPlainText("the preview stutters");
		feedback->on_ok_clicked();
	});
	host.start(20);
	// Runs the dialog and returns once it has closed, with the timer above doing the user's part
	// inside its loop.
	RunFeedbackDialog(window);
	host.stop();
	SetSendFeedbackCall(nullptr);

	EXPECT_EQ(sent, (std::vector<std::string>{"the preview stutters", "the preview stutters"}));
	// The service call may take long, so it must not run on the interface's thread.
	for (std::thread::id id : senders)
		EXPECT_NE(id, std::this_thread::get_id());
	ASSERT_EQ(boxes.size(), 2u);
	EXPECT_EQ(boxes[0],
		  QString::fromUtf8("意见反馈提交失败（服务器返回 HTTP 404），请稍后重试"));
	EXPECT_EQ(texts_under_boxes, std::vector<QString>{"the preview stutters"});
	EXPECT_EQ(boxes[1], QString::fromUtf8("已发送给客服，后续有进展将会通过TaviAPP和您联系。"));
}

#include "test-mainframe-layout.moc"

TEST_F(MainFrameLayout, TheFirstStarActivityMakesTheStarWindowAndHandsItItsMessage)
{
	Load();
	EXPECT_EQ(window->m_starPkDlg, nullptr);
	PkActivityData activity;
	activity.action = "SHOW";
	activity.url = "https://elsewhere.test/star.html?a=1";
	// The signal is delivered during the emit, so the window it makes can be checked on the next
	// line.
	emit PKApi::get_instance().signal_im_PkActivity(activity);
	QWidget *star = window->m_starPkDlg;
	ASSERT_NE(star, nullptr);
	EXPECT_STREQ(star->metaObject()->className(), "StarPKDlg");
	EXPECT_EQ(star->parentWidget(), window);
	const QPoint preview = window->m_preview->pos();
	// Screen coordinates: 220 left of the preview's right edge and 100 below its top.
	EXPECT_EQ(star->pos(), QPoint(window->x() + preview.x() + window->m_preview->width() - 220,
				      window->y() + preview.y() + 100));
	/* The message that made it reached it: its page, outside the service, was refused. */
	EXPECT_TRUE(log.has(LOG_WARNING, "StarPKDlg: a page outside the service's web origin was refused"));
	// The same message again must reuse the window instead of making a second one.
	emit PKApi::get_instance().signal_im_PkActivity(activity);
	EXPECT_EQ(window->m_starPkDlg, star);
	// Leaves time for a late show: with its page refused, the star window has to stay hidden.
	WaitFor([] { return false; }, 1200);
	EXPECT_FALSE(star->isVisible());

	/* Card results of the battle API go to the room panels' user card. */
	PK_CardV2 card;
	card.taviid = "42";
	emit PKApi::get_instance().onPKCardV2Result(card, 0, "");
	// The log line is how the test sees that the card's result reached the window.
	EXPECT_TRUE(log.has(LOG_INFO, "CMainFrame: UserCardDlgIns::ShowCard waits for the room panels"));
}

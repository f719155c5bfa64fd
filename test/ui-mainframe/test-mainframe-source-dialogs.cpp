/* Adding and editing material through the real chooser and dialogs of the main window:
 * a subtitle that scrolls in the program and keeps its values on edit, a network stream
 * that ffmpeg publishes to nginx-rtmp switched to a second one, a slide show of three
 * pictures at 5 s each, a local play list that goes round, cancelled choosers and
 * dialogs that add nothing and leave no dialog behind; a captured window, the screen and
 * an edited game source through the capture module (the screen, larger than the canvas,
 * fitted into it); a camera from its settings dialog and a free region picked on the
 * selector; the gear of each of the demonstration's default sources opening its editor. */
#include "mainframe-sources-test.h"

#include "chose-source-dlg.h"
#include "dialogs/source-properties-dialog.h"
#include "font-substitutes.h"
#include "nginx-rtmp.h"
#include "overlay-mouse.h"
#include "peer-process.h"
#include "properties-view.h"
#include "snap-screenshot.h"
#include "source-camera-setting-dlg.h"
#include "source-dialogs.h"
#include "source-params.h"
#include "source-read-back.h"
#include "source-tree-item.h"
#include "source-tree.h"
#include "test-types.h"
#include "typed-file-answer.h"
#include "wnd-source-base.h"
#include "x11-test-server.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

using namespace mainframetest;

namespace
{

using Answer = std::function<void(QWidget *)>;

/* Answers the modal widgets that show next, one answer each, in order; every answer runs
 * from inside the modal's own loop. */
class ModalAnswers
{
      public:
	explicit ModalAnswers(std::vector<Answer> answers) : answers_(std::move(answers))
	{
		QObject::connect(&poll_, &QTimer::timeout, [this] {
			QWidget *modal = QApplication::activeModalWidget();
			if (!modal || modal == last_ || next_ >= answers_.size())
				return;
			last_ = modal;
			/* Queued, so the poll goes on inside a modal that this answer opens. */
			QTimer::singleShot(0, modal, [answer = answers_[next_++], modal] { answer(modal); });
		});
		poll_.start(20);
	}
	size_t answered() const { return next_; }

      private:
	std::vector<Answer> answers_;
	size_t next_ = 0;
	QWidget *last_ = nullptr;
	QTimer poll_;
};

QToolButton *ButtonWithText(QWidget *dialog, const char *text)
{
	for (QToolButton *button : dialog->findChildren<QToolButton *>())
		if (button->text() == QString::fromUtf8(text))
			return button;
	return nullptr;
}

Answer ChooseKind(int kind)
{
	return [kind](QWidget *modal) {
		QMetaObject::invokeMethod(modal, "on_source_checked", Q_ARG(int, kind));
	};
}

Answer CloseByTitleBar()
{
	return [](QWidget *modal) {
		if (auto *chooser = qobject_cast<ChoseSourceDlg *>(modal))
			chooser->on_close_btn_clicked();
		else
			modal->findChild<QToolButton *>("title_close")->click();
	};
}

/* Types the files into the file dialog (one folder) and accepts. */
Answer ChooseFiles(const QStringList &files)
{
	return [files](QWidget *modal) {
		auto *dialog = qobject_cast<QFileDialog *>(modal);
		ASSERT_NE(dialog, nullptr);
		AcceptTypedFiles(dialog, files);
	};
}

int DialogWindows()
{
	int count = 0;
	for (QWidget *widget : QApplication::topLevelWidgets())
		count += qobject_cast<CWndSourceBase *>(widget) || qobject_cast<ChoseSourceDlg *>(widget);
	return count;
}

} // namespace

class MainFrameSourceDialogs : public MainFrameTest
{
      protected:
	void TearDown() override
	{
		SourceDialogsSeamSlot::Install(nullptr);
		MainFrameTest::TearDown();
	}
	/* registerTypes runs before the window loads the modules, so a test type of the same
	 * id takes the place of the module's own. */
	void Load(void (*registerTypes)() = nullptr)
	{
		InstallFontSubstitutes(); // as the program's entry does
		ASSERT_TRUE(StartCore());
		if (registerTypes)
			registerTypes();
		Build();
		ASSERT_EQ(Init(), "");
		ASSERT_TRUE(window);
		SourceDialogsSeamSlot::Install(&seam);
		scene = Current(window);
		ASSERT_NE(scene, nullptr);
		ASSERT_TRUE(zub_get_video_info(&video));
		for (zub_sceneitem_t *item : Items(scene))
			zub_sceneitem_remove(item);
	}
	/* Runs the add button with the modals answered in order; the new top source (null when
	 * nothing was added). */
	zub_source_t *Add(std::vector<Answer> answers)
	{
		const size_t before = Items(scene).size();
		const size_t expected = answers.size();
		ModalAnswers modals(std::move(answers));
		window->on_sources_manager_add_clicked();
		EXPECT_EQ(modals.answered(), expected);
		const std::vector<zub_sceneitem_t *> items = Items(scene);
		return items.size() > before ? zub_sceneitem_get_source(items.back()) : nullptr;
	}
	void Edit(zub_source_t *source, std::vector<Answer> answers)
	{
		const size_t expected = answers.size();
		ModalAnswers modals(std::move(answers));
		window->on_editSource(ZUBSource::Ref(source));
		EXPECT_EQ(modals.answered(), expected);
	}
	Picture Program()
	{
		ZUBSource program(window->GetCurrentScene());
		return read_back_picture_on_graphics(program, video.base_width, video.base_height,
						     vec4{});
	}
	/* Waits up to timeout_ms for the program to show that primary colour. */
	bool ShowsColour(char primary, int timeout_ms = 15000)
	{
		return WaitFor([&] { return Primary(DrawnColour(Program())) == primary; }, timeout_ms);
	}
	static std::string SettingsJson(zub_source_t *source)
	{
		DataHold settings(zub_source_get_settings(source));
		return zub_data_get_json(settings);
	}
	static long long SettingInt(zub_source_t *source, const char *key)
	{
		DataHold settings(zub_source_get_settings(source));
		return zub_data_get_int(settings, key);
	}
	/* Passes ms of the event loop. */
	static void Pass(int ms) { WaitFor([] { return false; }, ms); }
	/* Types another text into the editor's text field, which the source takes at once, so
	 * that a cancel after it has something to restore. */
	static void EditTextLive(QWidget *dialog, zub_sceneitem_t *item)
	{
		const QString edited = QStringLiteral("Edited before the cancel");
		bool typed = false;
		for (QPlainTextEdit *edit : dialog->findChildren<QPlainTextEdit *>())
			if (edit->toPlainText() == "Tavicast live show") {
				edit->setPlainText(edited);
				typed = true;
			}
		for (QTextEdit *edit : dialog->findChildren<QTextEdit *>())
			if (edit->toPlainText() == "Tavicast live show") {
				edit->setPlainText(edited);
				typed = true;
			}
		ASSERT_TRUE(typed) << "no field shows the title's text";
		zub_source_t *source = zub_sceneitem_get_source(item);
		EXPECT_TRUE(WaitFor(
		    [&] {
			    DataHold settings(zub_source_get_settings(source));
			    const char *text = zub_data_get_string(settings, "text");
			    return text && edited == QString::fromUtf8(text);
		    },
		    5000))
		    << "the edit did not reach the source";
	}
	/* A one-colour picture or clip made by ffmpeg under the test's folder. */
	QString Made(const std::string &name, const std::string &colour, int seconds = 0)
	{
		const std::string path = (files / name).string();
		std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
						 "color=c=" + colour + ":size=320x240:rate=25"};
		if (seconds)
			args.insert(args.end(), {"-t", std::to_string(seconds), "-c:v", "libx264",
						 "-pix_fmt", "yuv420p"});
		else
			args.insert(args.end(), {"-frames:v", "1"});
		args.push_back(path);
		EXPECT_TRUE(peer::run(args, 30000).ok()) << name;
		return QString::fromStdString(path);
	}

	SourceDialogs seam;
	zub_scene_t *scene = nullptr;
	zub_video_info video = {};
	TempTree files;
};

TEST_F(MainFrameSourceDialogs, ASubtitleScrollsInTheProgramAndKeepsItsValuesOnEdit)
{
	Load();
	zub_source_t *text = Add({ChooseKind(1), [](QWidget *d) {
					  d->findChild<QTextEdit *>("text_edit")->setPlainText("TAVI TAVI");
					  ButtonWithText(d, "添加字幕")->click();
				  }});
	ASSERT_NE(text, nullptr);
	EXPECT_STREQ(zub_source_get_id(text), "text_gdiplus");
	EXPECT_NE(SettingsJson(text).find(R"("size":36)"), std::string::npos) << SettingsJson(text);
	ASSERT_TRUE(WaitFor([text] { return zub_source_get_width(text) > 0; }, 20000));

	auto drawn = [](const Picture &picture) {
		size_t n = 0;
		for (size_t i = 3; i < picture.rgba.size(); i += 4)
			n += picture.rgba[i] != 0;
		return n;
	};
	ASSERT_TRUE(WaitFor([&] { return drawn(Program()) > 100; }, 20000));
	const Picture first = Program();
	Pass(500);
	const Picture later = Program();
	EXPECT_GT(drawn(later), 100u);
	EXPECT_NE(first.rgba, later.rgba) << "the subtitle scrolls";

	const std::string before = SettingsJson(text);
	QString shownText, shownSize;
	bool scrolls = false;
	Edit(text, {[&](QWidget *d) {
		     shownText = d->findChild<QTextEdit *>("text_edit")->toPlainText();
		     shownSize = d->findChild<QComboBox *>("font_sizes")->currentText();
		     scrolls = d->findChild<QCheckBox *>("scroll_box")->isChecked();
		     ButtonWithText(d, "添加字幕")->click();
	     }});
	EXPECT_EQ(shownText, "TAVI TAVI");
	EXPECT_EQ(shownSize, "36");
	EXPECT_TRUE(scrolls);
	EXPECT_EQ(SettingsJson(text), before);
}

TEST_F(MainFrameSourceDialogs, ANetworkStreamPlaysAndAnEditedAddressSwitchesThePicture)
{
	Load();
	NginxRtmp nginx(files.root.string());
	ASSERT_TRUE(nginx.start());
	peer::Process red, blue;
	for (auto [process, colour, name] :
	     {std::tuple{&red, "red", "one"}, std::tuple{&blue, "blue", "two"}})
		ASSERT_TRUE(process->start({"ffmpeg", "-v", "error", "-re", "-f", "lavfi", "-i",
					    std::string("color=c=") + colour + ":size=320x240:rate=25",
					    "-t", "90", "-c:v", "libx264", "-preset", "ultrafast",
					    "-tune", "zerolatency", "-g", "25", "-f", "flv",
					    nginx.url() + "/" + name}));
	Pass(1500);

	const std::string one = nginx.url() + "/one", two = nginx.url() + "/two";
	zub_source_t *stream = Add({ChooseKind(5), [&one](QWidget *d) {
					    d->findChild<QLineEdit *>()->setText(QString::fromStdString(one));
					    ButtonWithText(d, "添加视频")->click();
				    }});
	ASSERT_NE(stream, nullptr);
	EXPECT_STREQ(zub_source_get_id(stream), "ffmpeg_source");
	EXPECT_TRUE(ShowsColour('r', 30000)) << "the first stream plays";

	QString shown;
	Edit(stream, {[&](QWidget *d) {
		     auto *url = d->findChild<QLineEdit *>();
		     shown = url->text();
		     url->setText(QString::fromStdString(two));
		     ButtonWithText(d, "添加视频")->click();
	     }});
	EXPECT_EQ(shown.toStdString(), one);
	EXPECT_TRUE(ShowsColour('b', 30000)) << "the second stream plays";
	red.stop();
	blue.stop();
}

TEST_F(MainFrameSourceDialogs, ASlideShowShowsEachPictureForFiveSeconds)
{
	Load();
	const QStringList pictures = {Made("a.png", "red"), Made("b.png", "green"),
				      Made("c.png", "blue")};
	zub_source_t *slides = Add({ChooseKind(3),
				    [](QWidget *d) {
					    ButtonWithText(d, "     添加")->click();
					    ButtonWithText(d, "添加幻灯片")->click();
				    },
				    ChooseFiles(pictures)});
	ASSERT_NE(slides, nullptr);
	EXPECT_STREQ(zub_source_get_id(slides), "slideshow");
	EXPECT_EQ(SettingInt(slides, "slide_time"), 5000);

	/* Each picture stays its 5 s and then fades into the next for the transition's time:
	 * the pictures come in order, and one comes a period after the one before.  Times are
	 * taken between two changes of picture, which a slow first picture does not move. */
	const long long period = SettingInt(slides, "slide_time") + SettingInt(slides, "transition_speed");
	ASSERT_TRUE(ShowsColour('r', 20000));
	ASSERT_TRUE(ShowsColour('g', int(period) + 5000)) << "the second picture follows the first";
	QElapsedTimer clock;
	clock.start();
	ASSERT_TRUE(ShowsColour('b', int(period) + 5000)) << "the third picture follows the second";
	EXPECT_NEAR(clock.elapsed(), period, 2000);

	QString shown;
	Edit(slides, {[&shown](QWidget *d) {
		      auto *time = d->findChild<QLineEdit *>("time_edit");
		      shown = time->text();
		      time->setText("2");
		      ButtonWithText(d, "添加幻灯片")->click();
	      }});
	EXPECT_EQ(shown, "5");
	EXPECT_EQ(SettingInt(slides, "slide_time"), 2000);
}

TEST_F(MainFrameSourceDialogs, ALocalPlayListPlaysEachClipInTurnAndGoesRound)
{
	Load();
	const QStringList clips = {Made("red.mp4", "red", 2), Made("green.mp4", "green", 3),
				   Made("blue.mp4", "blue", 4)};
	zub_source_t *list = Add({ChooseKind(4),
				  [](QWidget *d) {
					  ButtonWithText(d, "   添加")->click();
					  ButtonWithText(d, "添加视频")->click();
				  },
				  ChooseFiles(clips)});
	ASSERT_NE(list, nullptr);
	EXPECT_STREQ(zub_source_get_id(list), "ffmpeg_source");

	std::string order;
	WaitFor(
	    [&] {
		    const char now = Primary(DrawnColour(Program()));
		    if (now != 'x' && (order.empty() || order.back() != now))
			    order += now;
		    return order.size() >= 4;
	    },
	    30000);
	EXPECT_EQ(order, "rgbr");
}

/* The demonstration's default sources as its scene collection writes them (a colour, a
 * picture, a FreeType title and a one-file tone without a play list): the gear of every
 * row that has one opens an editor that shows the source's current settings, the kinds
 * without a dialog of their own in their settings form.  Each editor is kept as
 * edit-<source>.png among the test artifacts. */
TEST_F(MainFrameSourceDialogs, TheGearOfEachDefaultSourceOpensItsEditorShowingItsSettings)
{
	Load();
	const std::string tone = (files / "tone.flac").string();
	ASSERT_TRUE(peer::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
			       "sine=frequency=1000:duration=1", tone},
			      30000)
			.ok());
	const QString picture = Made("picture.png", "green");
	const struct {
		const char *id, *name;
		std::string settings;
	} defaults[] = {
	    {"color_source_v3", "Background", R"({"color":4284103198,"width":1280,"height":720})"},
	    {"image_source", "Picture", R"({"file":")" + picture.toStdString() + R"("})"},
	    {"text_ft2_source", "Title",
	     R"({"text":"Tavicast live show","font":{"face":"DejaVu Sans","style":"Book","size":48}})"},
	    {"ffmpeg_source", "Tone",
	     R"({"is_local_file":true,"local_file":")" + tone + R"(","looping":true})"},
	};
	for (const auto &d : defaults) {
		DataHold settings(zub_data_create_from_json(d.settings.c_str()));
		ZUBSource source(zub_source_create(d.id, d.name, settings, nullptr));
		ASSERT_TRUE(source) << d.id;
		ASSERT_TRUE(window->AddSourceToScene(source));
	}
	SourceTree *list = window->m_sourceList;
	ASSERT_TRUE(WaitFor([&] { return list->GetStm()->rowCount() == 4; }));

	struct Opened {
		std::string dialog;
		QStringList texts; /* the editor's field and label texts */
		int files = -1;    /* rows of a play list */
	};
	std::map<std::string, Opened> opened;
	std::vector<std::string> withoutGear;
	QDir().mkpath(TAVI_ARTIFACT_DIR);
	for (int row = 0; row < list->GetStm()->rowCount(); row++) {
		SourceTreeItem *rowWidget = list->RowWidget(row);
		ASSERT_NE(rowWidget, nullptr);
		const std::string name =
		    zub_source_get_name(zub_sceneitem_get_source(rowWidget->SceneItem()));
		if (!rowWidget->EditButton()) {
			withoutGear.push_back(name);
			continue;
		}
		Opened &seen = opened[name];
		ModalAnswers modals({[&](QWidget *d) {
			seen.dialog = d->metaObject()->className();
			/* The form is built on the dialog's first turns of its loop. */
			WaitFor(
			    [&] {
				    auto *properties = qobject_cast<SourcePropertiesDialog *>(d);
				    return !properties ||
					   (properties->View() && properties->View()->Content());
			    },
			    5000);
			QApplication::processEvents();
			for (QLabel *label : d->findChildren<QLabel *>())
				seen.texts << label->text();
			for (QLineEdit *edit : d->findChildren<QLineEdit *>())
				seen.texts << edit->text();
			for (QPlainTextEdit *edit : d->findChildren<QPlainTextEdit *>())
				seen.texts << edit->toPlainText();
			for (QTextEdit *edit : d->findChildren<QTextEdit *>())
				seen.texts << edit->toPlainText();
			if (auto *videos = d->findChild<QListWidget *>("video_list"))
				seen.files = videos->count();
			EXPECT_TRUE(d->grab().save(QString::fromStdString(
			    std::string(TAVI_ARTIFACT_DIR "/edit-") + name + ".png")));
			if (name == "Title")
				EditTextLive(d, rowWidget->SceneItem());
			qobject_cast<QDialog *>(d)->reject();
		}});
		rowWidget->EditButton()->click();
		EXPECT_EQ(modals.answered(), 1u) << "the gear of " << name << " opened nothing";
	}

	EXPECT_EQ(withoutGear, std::vector<std::string>{"Picture"}) << "pictures have no editor";
	ASSERT_EQ(opened.size(), 3u);
	EXPECT_EQ(opened["Background"].dialog, "SourcePropertiesDialog");
	EXPECT_TRUE(opened["Background"].texts.filter("1e3a5a", Qt::CaseInsensitive).size() > 0)
	    << "the colour it has: " << opened["Background"].texts.join('|').toStdString();
	EXPECT_EQ(opened["Title"].dialog, "SourcePropertiesDialog");
	EXPECT_TRUE(opened["Title"].texts.contains("Tavicast live show"))
	    << opened["Title"].texts.join('|').toStdString();
	EXPECT_EQ(opened["Tone"].dialog, "CWndSourceLocalVideo");
	EXPECT_EQ(opened["Tone"].files, 1) << "the tone's file is its list";
	/* Cancelled editors leave the settings as they were, the title's edited one too. */
	for (const auto &d : defaults) {
		ZUBSource source(zub_get_source_by_name(d.name));
		ASSERT_TRUE(source) << d.name;
		DataHold settings(zub_source_get_settings(source));
		DataHold written(zub_data_create_from_json(d.settings.c_str()));
		const auto text = [](zub_data_t *data) {
			const char *value = zub_data_get_string(data, "text");
			return std::string(value ? value : "");
		};
		EXPECT_EQ(text(settings), text(written)) << d.name;
		EXPECT_EQ(zub_data_get_int(settings, "color"), zub_data_get_int(written, "color"));
	}
}

TEST_F(MainFrameSourceDialogs, CancelledChoosersAndDialogsAddNothingAndLeaveNoDialog)
{
	Load();
	const int dialogs = DialogWindows();
	EXPECT_EQ(Add({CloseByTitleBar()}), nullptr);
	for (int kind : {1, 3, 4, 5})
		EXPECT_EQ(Add({ChooseKind(kind), CloseByTitleBar()}), nullptr) << kind;
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	EXPECT_EQ(DialogWindows(), dialogs);
	EXPECT_TRUE(Items(scene).empty());
}

/* The capture module of the run tree on the program's own Xvfb: "捕捉窗口" adds the chosen
 * xclock, which the program shows; "捕捉全屏" adds monitor 0; editing a game source opens
 * CWndSourceGame with its stored values and writes the answer back. */
class MainFrameCaptureDialogs : public MainFrameSourceDialogs
{
      protected:
	void TearDown() override
	{
		for (pid_t pid : clocks) {
			kill(pid, SIGTERM);
			waitpid(pid, nullptr, 0);
		}
		MainFrameSourceDialogs::TearDown();
	}
	/* An xclock of that title; waits until the window capture type lists it. */
	void StartClock(const std::string &title)
	{
		const pid_t pid = x11test::spawn({"xclock", "-title", title, "-geometry",
						  "200x200+40+40", "-bg", "red", "-fg", "red"});
		ASSERT_NE(pid, 0);
		clocks.push_back(pid);
		StartClockListed(title);
	}
	/* Waits until the window capture type lists a window of that title. */
	void StartClockListed(const std::string &title)
	{
		std::vector<PropertyChoice> list;
		ASSERT_TRUE(WaitFor(
		    [&] {
			    ListWindowCaptureWindows(list);
			    for (const PropertyChoice &choice : list)
				    if (choice.text == title)
					    return true;
			    return false;
		    },
		    20000));
	}
	/* Pixels the program drew (not transparent). */
	static size_t Drawn(const Picture &picture)
	{
		size_t n = 0;
		for (size_t i = 3; i < picture.rgba.size(); i += 4)
			n += picture.rgba[i] != 0;
		return n;
	}

	std::vector<pid_t> clocks;
};

TEST_F(MainFrameCaptureDialogs, AChosenWindowIsAddedAndShownAndTheScreenIsMonitorZero)
{
	Load();
	StartClock("tavi-clock");
	zub_source_t *window_source = Add({ChooseKind(6), [](QWidget *d) {
						   auto *list = d->findChild<QComboBox *>("window_list");
						   list->setCurrentIndex(list->findText("tavi-clock"));
						   ButtonWithText(d, "添加窗口")->click();
					   }});
	ASSERT_NE(window_source, nullptr);
	EXPECT_STREQ(zub_source_get_id(window_source), "window_capture");
	EXPECT_NE(SettingsJson(window_source).find("tavi-clock"), std::string::npos);
	ASSERT_TRUE(WaitFor([&] { return zub_source_get_width(window_source) == 200; }, 20000));
	EXPECT_TRUE(ShowsColour('r')) << "the red clock shows in the program";
	EXPECT_GE(Drawn(Program()), 200u * 200u / 2);

	zub_source_t *screen = Add({ChooseKind(7)});
	ASSERT_NE(screen, nullptr);
	EXPECT_STREQ(zub_source_get_id(screen), "monitor_capture");
	EXPECT_EQ(SettingInt(screen, "monitor"), 0);
	EXPECT_TRUE(WaitFor([&] { return zub_source_get_width(screen) == 1280; }, 20000));

	/* The screen (1280 x 1024) is larger than the canvas: it is drawn whole inside it,
	 * its shape kept. */
	ASSERT_GT(zub_source_get_height(screen), video.base_height);
	zub_sceneitem_t *item = Items(scene).back();
	ASSERT_EQ(zub_sceneitem_get_source(item), screen);
	float right = 0, bottom = 0;
	const bool inside = WaitFor(
	    [&] {
		    matrix4 m;
		    zub_sceneitem_get_draw_transform(item, &m);
		    const float cx = float(zub_source_get_width(screen));
		    const float cy = float(zub_source_get_height(screen));
		    right = cx * m.x.x + cy * m.y.x + m.t.x;
		    bottom = cx * m.x.y + cy * m.y.y + m.t.y;
		    return right <= video.base_width + 0.5f && bottom <= video.base_height + 0.5f &&
			   m.t.x >= -0.5f && m.t.y >= -0.5f;
	    },
	    5000);
	EXPECT_TRUE(inside) << "drawn to " << right << " x " << bottom << " on a canvas of "
			    << video.base_width << " x " << video.base_height;
	EXPECT_NEAR(right / bottom, 1280.0f / 1024.0f, 0.01f);
}

TEST_F(MainFrameCaptureDialogs, EditingAGameOpensItsValuesAndWritesTheAnswerBack)
{
	Load();
	StartClock("tavi-game");
	std::vector<PropertyChoice> games;
	ASSERT_TRUE(ListGameCaptureWindows(games));
	std::string value;
	for (const PropertyChoice &choice : games)
		if (choice.text == "tavi-game")
			value = choice.value;
	GameCaptureParam param;
	param.window = value;
	param.capture_cursor = false;
	param.anti_cheat_hook = true;
	zub_source_t *game = param.CreateSource();
	ASSERT_NE(game, nullptr);
	ASSERT_TRUE(window->AddSourceToScene(game));
	zub_source_release(game);

	QString shown;
	bool cursor = true, hook = false;
	Edit(game, {[&](QWidget *d) {
		     shown = d->findChild<QComboBox *>("window_list")->currentText();
		     cursor = d->findChild<QCheckBox *>("cursor_box")->isChecked();
		     hook = d->findChild<QCheckBox *>("hook_box")->isChecked();
		     d->findChild<QCheckBox *>("cursor_box")->setChecked(true);
		     d->findChild<QCheckBox *>("hook_box")->setChecked(false);
		     ButtonWithText(d, "添加游戏")->click();
	     }});
	EXPECT_EQ(shown, "tavi-game");
	EXPECT_FALSE(cursor);
	EXPECT_TRUE(hook);
	GameCaptureParam back;
	ASSERT_TRUE(ReadGameCaptureParam(game, back));
	EXPECT_EQ(back.window, value);
	EXPECT_TRUE(back.capture_cursor);
	EXPECT_FALSE(back.anti_cheat_hook);
}

namespace
{

/* The part rect of a screenshot as packed RGBA rows, opaque; empty when rect is not inside
 * it. */
std::vector<uint8_t> ScreenPart(const x11test::xwd_image &screen, const QRect &rect)
{
	std::vector<uint8_t> rgba;
	if (!QRect(0, 0, int(screen.width), int(screen.height)).contains(rect))
		return rgba;
	for (int y = rect.top(); y <= rect.bottom(); y++) {
		for (int x = rect.left(); x <= rect.right(); x++) {
			const uint32_t p = screen.pixels[size_t(y) * screen.width + x];
			rgba.insert(rgba.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 0xFF});
		}
	}
	return rgba;
}

/* Writes a frame and the screen's part (RGBA rows of the frame's size) as PNG files in the
 * working folder, for a failure to be looked at; their names. */
std::string SavedPictures(const Picture &frame, const std::vector<uint8_t> &shown)
{
	const std::string stem = "region-" + std::to_string(getpid());
	auto save = [&](const uint8_t *rgba, const std::string &name) {
		QImage(rgba, int(frame.cx), int(frame.cy), int(frame.cx) * 4, QImage::Format_RGBA8888)
		    .save(QString::fromStdString(name));
		return name;
	};
	if (frame.rgba.empty() || shown.size() != frame.rgba.size())
		return "(no frame or no screenshot of its size)";
	return save(frame.rgba.data(), stem + "-frame.png") + " " +
	       save(shown.data(), stem + "-screen.png");
}

} // namespace

/* The camera settings dialog and the region selector installed in the main window: a
 * camera added with the dialog's device and resolution, its edit dialog's "调整画质"
 * pressing the camera's configuration button; "自由捕捉" of a window picked on the
 * selector, captured at its size; a cancelled selector. */
class MainFrameCameraAndRegion : public MainFrameCaptureDialogs
{
      protected:
	void LoadWithCameras()
	{
		/* The test camera, not the capture module's, whose stand-in lists no device. */
		Load(register_test_types);
		ASSERT_TRUE(ListCameraDevices(devices));
		ASSERT_FALSE(devices.empty());
	}
	static QWidget *CameraDialog()
	{
		for (QWidget *widget : QApplication::topLevelWidgets())
			if (qobject_cast<SourceCameraSettingDlg *>(widget) && widget->isVisible())
				return widget;
		return nullptr;
	}
	std::vector<PropertyChoice> devices;
};

TEST_F(MainFrameCameraAndRegion, TheDialogsCameraIsAddedAndItsEditDialogOpensItsConfiguration)
{
	LoadWithCameras();
	std::string resolution;
	zub_source_t *camera = Add({ChooseKind(0), [&](QWidget *d) {
					    auto *cameras = d->findChild<QComboBox *>("cb_she_xiang_tou");
					    cameras->setCurrentIndex(cameras->count() - 1);
					    auto *list = d->findChild<QComboBox *>("cb_fen_bian_lv");
					    resolution = list->currentData().toString().toStdString();
					    d->findChild<QPushButton *>("btn_tian_jia_she_xiang_tou")
						->click();
				    }});
	ASSERT_NE(camera, nullptr);
	EXPECT_STREQ(zub_source_get_id(camera), "dshow_input");
	CameraSourceParam added;
	ASSERT_TRUE(ReadCameraSourceParam(camera, added));
	EXPECT_EQ(added.device_id, devices.back().value);
	EXPECT_FALSE(resolution.empty());
	EXPECT_EQ(added.resolution, resolution);

	window->on_editSource(ZUBSource::Ref(camera));
	QWidget *dialog = CameraDialog();
	ASSERT_NE(dialog, nullptr) << "the edit dialog shows without blocking";
	EXPECT_EQ(dialog->height(), 500);
	const int before = test_camera_config_presses;
	dialog->findChild<QPushButton *>("btn_tiao_zheng_hua_zhi")->click();
	/* Only the test camera counts its button's presses. */
	if (strcmp(zub_source_get_display_name("dshow_input"), "Test Camera") == 0) {
		EXPECT_EQ(test_camera_config_presses, before + 1);
	}
	dialog->close();
}

TEST_F(MainFrameCameraAndRegion, AWindowPickedOnTheSelectorIsAddedAsAFreeRegionOfItsSize)
{
	Load();
	const pid_t pid = x11test::spawn({"xclock", "-title", "tavi-region", "-geometry",
					  "200x200+40+40", "-bg", "#c08040", "-fg", "#2040a0",
					  "-hd", "#20a040", "-hl", "#a02040"});
	ASSERT_NE(pid, 0);
	clocks.push_back(pid);
	StartClockListed("tavi-region");

	QRect picked;
	zub_source_t *region = Add({ChooseKind(8), [&](QWidget *overlay) {
					    overlaymouse::Click(overlay, QPoint(140, 140));
					    picked = static_cast<SnapScreenshot *>(overlay)->GetSelectRect();
					    overlaymouse::DoubleClick(overlay, QPoint(140, 140));
				    }});
	/* The clock's own window, inside the 1-pixel border of its top-level shell. */
	EXPECT_EQ(picked, QRect(41, 41, 200, 200));
	ASSERT_NE(region, nullptr);
	EXPECT_STREQ(zub_source_get_id(region), "monitor_capture");
	EXPECT_STREQ(zub_source_get_name(region), "自由捕捉");
	EXPECT_EQ(SettingInt(region, "x"), 41);
	EXPECT_EQ(SettingInt(region, "width"), 200);
	EXPECT_EQ(SettingInt(region, "y"), 41);
	EXPECT_EQ(SettingInt(region, "height"), 200);
	ASSERT_TRUE(WaitFor([&] { return zub_source_get_width(region) == 200; }, 20000));
	EXPECT_EQ(zub_source_get_height(region), 200u);

	/* Its frames are that part of the screen as it shows.  The source draws the pointer,
	 * which the clicks above left inside the region and no screenshot holds: off it first. */
	QCursor::setPos(900, 900);
	Picture frame;
	std::vector<uint8_t> shown;
	double psnr = 0.0;
	WaitFor(
	    [&] {
		    x11test::xwd_image screen;
		    if (!x11test::root_pixels(getenv("DISPLAY"), screen))
			    return false;
		    frame = read_back_picture(region, 200, 200, vec4{});
		    shown = ScreenPart(screen, picked);
		    psnr = rgb_psnr(frame.rgba, shown);
		    return psnr >= 40.0;
	    },
	    30000);
	EXPECT_GE(psnr, 40.0) << "the frame and the screen's part: " << SavedPictures(frame, shown);
}

TEST_F(MainFrameCameraAndRegion, ACancelledSelectorAddsNothing)
{
	Load();
	EXPECT_EQ(Add({ChooseKind(8),
		       [](QWidget *overlay) { QTest::keyClick(overlay, Qt::Key_Escape); }}),
		  nullptr);
	EXPECT_EQ(Add({ChooseKind(8),
		       [](QWidget *overlay) {
			       overlaymouse::Click(overlay, QPoint(600, 600), Qt::RightButton);
		       }}),
		  nullptr);
}

/* Adding material from the main window, through a scripted seam over the real records:
 * one table over the nine kinds (the record each answer fills, the source made, the item on
 * top of the current scene, visible, selected and listed, and the media-log event the
 * live-service stand-in received), the refusals (cancelled, null answers, other kinds, a
 * second camera, a camera device in use), and a source with no scene to go into. */
#include "mainframe-sources-test.h"

#include "live-endpoints.h"
#include "live-service-runner.h"
#include "media-log.h"
#include "models/source-answers.h"
#include "peer-process.h"
#include "source-read-back.h"
#include "source-params.h"
#include "ui-locale.h"
#include "wnd-camera-exists.h"
#include "zub-app.h"

#include <util/bmem.h>
#include <util/redact.h>
#include <util/tls-ca.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QTimer>
#include <QTranslator>
#include <QToolButton>

#include <chrono>
#include <functional>
#include <memory>

using namespace mainframetest;

namespace
{

// Drives the window's add-source flow with scripted dialog answers and checks both ends of it: the
// scene and source list in the window, and the media-log events that reach the test service. One
// service runs for the whole suite, and UploadReader reads its uploads through this pointer. The
// fixture's tests call Load() first, which takes the current scene and reads away the events of
// loading. Add() then presses the button with one answer, and uploads.Next() returns what was
// pushed since the last read. The closing test needs no window and checks only how event texts are
// formatted and cut.
LiveServiceRunner *service = nullptr;

/* The media log's pacing a thousand times faster (a request per 5 ms), so that each
 * marker below arrives at once. */
int64_t FastPacingClock()
{
	// Counts microseconds, so 5 ms of real time move the value on by 5000. The steady clock keeps
	// it from running backwards.
	return std::chrono::duration_cast<std::chrono::microseconds>(
		   std::chrono::steady_clock::now().time_since_epoch())
	    .count();
}

/* The events after the last read: a marker is pushed behind them, so everything pushed
 * before has been uploaded (or dropped, for an empty text) once it arrives. */
class UploadReader
{
      public:
	std::vector<UploadedEvent> Next()
	{
		// The number makes each marker unique, so one from an earlier call cannot end this wait.
		const std::string marker = "m" + std::to_string(++markers_);
		zub_media_log::get_instance().PushEvent("marker", marker.c_str());
		std::vector<UploadedEvent> events;
		const bool arrived = WaitFor(
		    [&] {
			    // Read afresh each round into the outer variable, so after a time-out the events
			    // that did arrive are still returned.
			    events = Since();
			    return !events.empty() && events.back() == UploadedEvent{"marker", marker};
		    },
		    20000);
		EXPECT_TRUE(arrived) << "the marker event never reached the stand-in";
		// Counts the marker too, so the next call starts behind it. The marker is then taken off
		// the result, unless it never came and the last event is a real one.
		read_ += events.size();
		if (arrived)
			events.pop_back();
		return events;
	}

      private:
	std::vector<UploadedEvent> Since() const
	{
		// Builds the whole list from all uploads on each call. read_ counts entries of this
		// filtered list, not raw records, so a change to the filter changes what read_ means.
		std::vector<UploadedEvent> events;
		for (const StandInMediaLog &upload : service->media_log())
			for (const std::string &record : upload.records()) {
				/* "{<ms>,<name>,[<text>]}" */
				const size_t comma = record.find(',');
				const size_t open = record.find(",[", comma + 1);
				// Without a comma, comma + 1 wraps to 0 and the second search is still well
				// defined; this check then covers both results.
				if (comma == std::string::npos || open == std::string::npos)
					continue;
				// For "{12,add_text,[hi]}" comma is 3, open is 12 and the size is 18: the name is
				// 8 characters from 4, the text 18 - 12 - 4 = 2 characters from 14. The 4 stands
				// for ",[" and "]}".
				UploadedEvent event{record.substr(comma + 1, open - comma - 1),
						    record.substr(open + 2, record.size() - open - 4)};
				// Other events of the window are dropped here, so they cannot upset the tests'
				// counts.
				if (event.name.rfind("add_", 0) == 0 || event.name == "marker")
					events.push_back(event);
			}
		// min keeps the start inside the list should it be shorter than read_.
		return std::vector<UploadedEvent>(events.begin() + (long)std::min(read_, events.size()),
						  events.end());
	}
	size_t read_ = 0;
	int markers_ = 0;
};

// Takes the last entry of Items() as the top one; null for an empty scene.
zub_sceneitem_t *TopItem(zub_scene_t *scene)
{
	const std::vector<zub_sceneitem_t *> items = Items(scene);
	return items.empty() ? nullptr : items.back();
}

int SelectedCount(zub_scene_t *scene)
{
	int n = 0;
	for (zub_sceneitem_t *item : Items(scene))
		n += zub_sceneitem_selected(item);
	return n;
}

// The value is copied into the returned string while settings still holds the data it points into;
// a null value becomes an empty string.
std::string SettingString(zub_source_t *source, const char *key)
{
	DataHold settings(zub_source_get_settings(source));
	const char *value = zub_data_get_string(settings, key);
	return value ? value : "";
}

long long SettingInt(zub_source_t *source, const char *key)
{
	DataHold settings(zub_source_get_settings(source));
	return zub_data_get_int(settings, key);
}

bool SettingBool(zub_source_t *source, const char *key)
{
	DataHold settings(zub_source_get_settings(source));
	return zub_data_get_bool(settings, key);
}

/* Answers the next file dialog with path from inside its own loop. */
void AnswerFileDialog(const QString &path, QString *title)
{
	// Lives on the heap because this function returns before the dialog opens; it deletes itself
	// once the dialog is accepted. Call it just before the action that opens the dialog, and keep
	// title alive until then.
	auto *poll = new QTimer;
	QObject::connect(poll, &QTimer::timeout, [poll, path, title]() {
		for (QWidget *widget : QApplication::topLevelWidgets()) {
			auto *dialog = qobject_cast<QFileDialog *>(widget);
			if (!dialog || !dialog->isVisible())
				continue;
			*title = dialog->windowTitle();
			/* With its file-name field focused the dialog leaves the field's text as
			 * it is and only selects the file in its listing, which may not hold it
			 * yet: the field gives up its focus first, and a choice that did not take
			 * is made again on the next tick. */
			if (QWidget *focused = dialog->focusWidget())
				focused->clearFocus();
			dialog->selectFile(path);
			if (dialog->selectedFiles() != QStringList{path})
				return;
			// accept() is protected in QFileDialog but public in QDialog; the call is virtual, so
			// the file dialog's own version still runs.
			static_cast<QDialog *>(dialog)->accept();
			poll->deleteLater();
			return;
		}
	});
	poll->start(20);
}

// Goes through the program's sources instead of a scene's items, so it also finds a source that
// never reached a scene. Returning true keeps the enumeration going.
int TextSourceCount()
{
	int n = 0;
	zub_enum_sources(
	    [](void *count, zub_source_t *source) {
		    *static_cast<int *>(count) += strcmp(zub_source_get_id(source), "text_gdiplus") == 0;
		    return true;
	    },
	    &n);
	return n;
}

} // namespace

// Adds the test service and its event reader to the sources fixture. The service, its endpoints
// and the pacing clock are set once per suite; the scene, the reader and the temporary files
// belong to one test.
class MainFrameAddSource : public MainFrameSourcesTest
{
      protected:
	static void SetUpTestSuite()
	{
		service = new LiveServiceRunner(ConfigRoot().parent_path().string());
		ASSERT_TRUE(service->start());
		// The order matters: the endpoints on the next line are read from the environment that
		// this call fills.
		service->export_environment();
		SetLiveEndpoints(LiveEndpointsFromEnvironment());
		zub_tls_set_ca_bundle(service->ca_path().c_str());
		zub_media_log::get_instance().SetPacingClockForTest(FastPacingClock);
	}
	static void TearDownTestSuite()
	{
		// Takes the fast clock away again, so that suites running later in the process do not
		// inherit it.
		zub_media_log::get_instance().SetPacingClockForTest(nullptr);
		service->stop();
		delete service;
		service = nullptr;
	}
	void Load()
	{
		MainFrameSourcesTest::Load();
		// A failed assertion in the base's Load() returns only from that function, so the window
		// is checked again here before it is used.
		ASSERT_TRUE(window);
		scene = Current(window);
		ASSERT_NE(scene, nullptr);
		// Reads away whatever loading has logged, so the test's first Next() holds its own events
		// only.
		uploads.Next();
	}
	/* Runs the add button with the chooser on kind and answer (JSON, null: cancelled). */
	void Add(int kind, const char *answer)
	{
		dialogs.kind = kind;
		dialogs.Answer(answer);
		// Cleared per run: afterwards the first entry is the chooser and the second, if there is
		// one, the dialog of the kind.
		dialogs.runs.clear();
		window->on_sources_manager_add_clicked();
		// The condition is never true, so this simply gives the event loop 50 ms for work the
		// click left queued.
		WaitFor([] { return false; }, 50);
	}
	int ItemCount() const { return (int)Items(scene).size(); }

	UploadReader uploads;
	zub_scene_t *scene = nullptr;
	TempTree files;
};

TEST_F(MainFrameAddSource, EachKindMakesItsSourceOnTopOfTheSceneAndReportsIt)
{
	Load();
	QImage picture(32, 24, QImage::Format_RGB32);
	picture.fill(Qt::red);
	const std::string imagePath = (files / "picture.png").string();
	ASSERT_TRUE(picture.save(QString::fromStdString(imagePath)));
	const std::string netUrl = "rtmp://127.0.0.1:1935/live/sk-0123456789abcdef";
	BmemPtr redacted(zub_redact_url(netUrl.c_str()));

	// One case of the table: what the dialogs answer, and what must come out of it. check runs on
	// the created source and looks at the settings particular to the kind.
	struct Row {
		int kind;
		const char *answer;
		const char *dialog; /* the dialog run after the chooser, null for none */
		const char *type;
		UploadedEvent event;
		std::function<void(zub_source_t *)> check;
	};
	const std::vector<Row> rows = {
	    {0, R"({"camera":"cam-a:usb1","resolution":"640x480"})", "SourceCameraSettingDlg",
	     "dshow_input", {"add_camera", "name:cam-a:usb1, res:640x480"},
	     [](zub_source_t *s) {
		     EXPECT_EQ(SettingString(s, "video_device_id"), "cam-a:usb1");
		     EXPECT_EQ(SettingString(s, "resolution"), "640x480");
	     }},
	    {1,
	     R"({"text":"你好","font_name":"Noto Sans","font_size":48,"text_color":1122867,)"
	     R"("text_alpha":20,"layout_v":2,"slode_speed":30})",
	     "CWndSourceText", "text_gdiplus", {"add_text", "text:你好, font:Noto Sans, size:48"},
	     [](zub_source_t *s) {
		     TextSourceParam read;
		     ASSERT_TRUE(ReadTextSourceParam(s, read));
		     EXPECT_TRUE(read.vertical);
		     EXPECT_EQ(read.slide_speed, 30);
		     EXPECT_EQ(read.font_size, 48);
		     // The answer's 1122867 is 0x112233 in hexadecimal.
		     EXPECT_EQ(read.color, 0x112233u);
		     EXPECT_EQ(read.transparency, 20);
		     EXPECT_EQ(read.bk_transparency, 100) << "no background";
	     }},
	    {1, R"({"text":"flat","font_name":"Noto Sans","font_size":20,"layout_v":0,"slode_speed":0})",
	     "CWndSourceText", "text_gdiplus", {"add_text", "text:flat, font:Noto Sans, size:20"},
	     [](zub_source_t *s) {
		     TextSourceParam read;
		     ASSERT_TRUE(ReadTextSourceParam(s, read));
		     EXPECT_FALSE(read.vertical);
		     EXPECT_EQ(read.bk_transparency, 100);
	     }},
	    {2, nullptr, nullptr, "image_source", {"add_image", "path:" + imagePath},
	     [&](zub_source_t *s) { EXPECT_EQ(SettingString(s, "file"), imagePath); }},
	    {3, R"({"loop":true,"times":5,"array_image":[{"value":"/p/a.png"},{"value":"/p/b.png"}]})",
	     "CWndSourceSlide", "slideshow", {"add_slide", "num:2"},
	     [](zub_source_t *s) {
		     // The answer's 5 is stored a thousandfold, as 5000.
		     EXPECT_EQ(SettingInt(s, "slide_time"), 5000);
		     EXPECT_TRUE(SettingBool(s, "loop"));
	     }},
	    {4,
	     R"({"local_file":true,"start_index":1,"array_file":[{"value":"/v/one.mp4"},)"
	     R"({"value":"/v/two.mp4"},{"value":"/v/three.mp4"}]})",
	     "CWndSourceLocalVideo", "ffmpeg_source", {"add_loacal_video", "name:0, size:3"},
	     [this](zub_source_t *) {
		     // Checked on the JSON the dialogs seam recorded, not on the source's settings.
		     // start_index counts from 0, so 1 picks "/v/two.mp4".
		     DataHold created(zub_data_create_from_json(dialogs.createdMedia.c_str()));
		     EXPECT_EQ(zub_data_get_int(created, "index"), 1);
		     EXPECT_STREQ(zub_data_get_string(created, "local_file"), "/v/two.mp4")
			 << "the second file";
		     EXPECT_TRUE(zub_data_get_bool(created, "is_local_file"));
		     // The array comes with a reference of its own, released below after the count.
		     zub_data_array_t *list = zub_data_get_array(created, "files");
		     EXPECT_EQ(zub_data_array_count(list), 3u);
		     zub_data_array_release(list);
	     }},
	    {5, nullptr /* set below */, "CWndSourceNetVideo", "ffmpeg_source",
	     {"add_net_video", std::string("url:") + redacted.as<char>()},
	     [&](zub_source_t *s) {
		     // Kind 4 makes an "ffmpeg_source" as well; this flag tells a network stream from a
		     // local file.
		     EXPECT_FALSE(SettingBool(s, "is_local_file"));
		     EXPECT_EQ(SettingString(s, "input"), netUrl);
		     EXPECT_TRUE(SettingBool(s, "edit"));
		     EXPECT_FALSE(SettingBool(s, "tavi"));
	     }},
	    {6,
	     R"({"cursor":true,"visible":true,"windows_des":"Editor:editor:editor","windows_name":"Editor",)"
	     R"("method":1})",
	     "CWndSourceCapWindows", "window_capture",
	     {"add_capture_wnd", "mouse:1, wnd_name:Editor, wnd_des:Editor:editor:editor"},
	     [](zub_source_t *s) {
		     EXPECT_EQ(SettingString(s, "window"), "Editor:editor:editor");
		     EXPECT_EQ(SettingInt(s, "method"), 1);
	     }},
	    {7, nullptr, nullptr, "monitor_capture", {"add_capture_screen", ""},
	     [](zub_source_t *s) { EXPECT_EQ(SettingInt(s, "monitor"), 0); }},
	    {8, nullptr, "SnapScreenshot", "monitor_capture",
	     {"add_capture_region", "x:100 y:50 w:800 h:600 "},
	     [](zub_source_t *s) {
		     // Kind 7 has the same source type, so the type check in the loop cannot tell the two
		     // apart; the name can.
		     EXPECT_EQ(std::string(zub_source_get_name(s)), "自由捕捉");
	     }},
	};
	// Were the redacted text equal to the address, the event check for kind 5 would pass even with
	// the plain address in the log.
	ASSERT_STRNE(redacted.as<char>(), netUrl.c_str());
	// Built from netUrl so that both stay the same. Being a named string, it keeps the pointer
	// handed to Add() valid during the call.
	const std::string netAnswer = "{\"url\":\"" + netUrl + "\"}";
	dialogs.region = QRect(100, 50, 800, 600);
	dialogs.regionPicked = true;

	// All rows go into one scene, so items pile up and the list is compared with its length before
	// the row. The camera kind may stand in the table only once, since a second camera is refused.
	for (const Row &row : rows) {
		SCOPED_TRACE(row.kind);
		const int rowsBefore = window->m_sourceList->GetStm()->rowCount();
		QString title;
		// Must be armed before Add(), which does not return until the file dialog has closed.
		if (row.kind == 2)
			AnswerFileDialog(QString::fromStdString(imagePath), &title);
		Add(row.kind, row.kind == 5 ? netAnswer.c_str() : row.answer);
		if (row.kind == 2) {
			EXPECT_EQ(title, QString::fromUtf8("图片浏览器"));
		}
		ASSERT_FALSE(dialogs.runs.empty());
		if (row.dialog) {
			ASSERT_EQ(dialogs.runs.size(), 2u);
			EXPECT_EQ(dialogs.runs[1].first, row.dialog);
		}

		zub_sceneitem_t *top = TopItem(scene);
		ASSERT_NE(top, nullptr);
		zub_source_t *source = zub_sceneitem_get_source(top);
		EXPECT_STREQ(zub_source_get_id(source), row.type);
		EXPECT_TRUE(zub_sceneitem_visible(top));
		EXPECT_TRUE(WaitFor([&] { return zub_sceneitem_selected(top); }, 2000));
		// Earlier rows left their items in the scene, so a count of 1 also shows that adding
		// deselected the previous one.
		EXPECT_EQ(SelectedCount(scene), 1);
		EXPECT_EQ(window->m_sourceList->GetStm()->rowCount(), rowsBefore + 1);
		EXPECT_FALSE(EmptyDisplayShown(window));
		row.check(source);

		const std::vector<UploadedEvent> events = uploads.Next();
		// Kind 7 is such a case: its event has no text, so only the marker arrives and Next()
		// returns an empty list.
		if (row.event.text.empty()) {
			EXPECT_TRUE(events.empty()) << "an empty text is not uploaded";
		} else {
			ASSERT_EQ(events.size(), 1u);
			EXPECT_EQ(events[0].name, row.event.name);
			EXPECT_EQ(events[0].text, row.event.text);
		}
	}
	EXPECT_EQ(uploads.Next().size(), 0u);
}

TEST_F(MainFrameAddSource, RefusalsAddAndReportNothing)
{
	Load();
	const int before = ItemCount();

	/* The chooser cancelled, other kind values, cancelled dialogs and null answers. */
	dialogs.chosen = false;
	/* The add buttons of the sources card and of the preview's empty display. */
	dialogs.runs.clear();
	// Clicked directly, without Add() and its clearing of runs, so the entries add up: one for
	// this button and two for the empty display make 3. The chooser is cancelled, so no second
	// dialog follows.
	window->m_addButton->click();
	const auto emptyDisplayButtons = window->m_preview->findChildren<QToolButton *>();
	ASSERT_EQ(emptyDisplayButtons.size(), 2);
	for (QToolButton *button : emptyDisplayButtons)
		button->click();
	EXPECT_EQ(dialogs.runs.size(), 3u);
	// The chooser is still cancelled here, so even a usable text answer must not lead to a source.
	Add(1, R"({"text":"x"})");
	dialogs.chosen = true;
	// The known kinds run from 0 to 8; these lie just above, far above and below that range.
	for (int kind : {9, 42, -1})
		Add(kind, R"({"text":"x"})");
	// Kind 7 is left out because it needs no answer and would add its source; 2 and 8 are
	// cancelled in their own ways below.
	for (int kind : {0, 1, 3, 4, 5, 6})
		Add(kind, nullptr);
	dialogs.regionPicked = false;
	Add(8, nullptr);
	/* No file chosen. */
	auto *cancel = new QTimer;
	QObject::connect(cancel, &QTimer::timeout, [cancel]() {
		for (QWidget *widget : QApplication::topLevelWidgets())
			if (auto *dialog = qobject_cast<QFileDialog *>(widget))
				if (dialog->isVisible()) {
					dialog->reject();
					cancel->deleteLater();
				}
	});
	cancel->start(20);
	Add(2, nullptr);
	/* AddSourceOfKind with a null answer for a kind that needs one. */
	for (unsigned kind : {0u, 1u, 3u, 4u, 5u, 6u})
		window->AddSourceOfKind(nullptr, kind);
	// Here the data is present and only the kind is unknown, so the refusal cannot come from the
	// null check.
	window->AddSourceOfKind(DataHold(zub_data_create()), 12);

	EXPECT_EQ(ItemCount(), before);
	EXPECT_TRUE(uploads.Next().empty());
}

TEST_F(MainFrameAddSource, ThePictureDialogShowsItsChineseTitleAndTypesAsTheyStand)
{
	Load();
	/* The program's translators: its own, which reads the source text of tr() as a key,
	 * and the toolkit's. */
	ZUBTranslator translator;
	// Qt asks the translator installed last first, so the toolkit's catalogue, when it loads, is
	// consulted before the program's own.
	qApp->installTranslator(&translator);
	QTranslator toolkitTexts;
	if (LoadToolkitCatalogue(toolkitTexts, App()->GetLocale()))
		qApp->installTranslator(&toolkitTexts);
	QString title;
	QStringList filters;
	/* The dialog runs a loop of its own: the timer fires inside it. */
	QTimer cancel;
	QObject::connect(&cancel, &QTimer::timeout, [&]() {
		for (QWidget *widget : QApplication::topLevelWidgets())
			if (auto *dialog = qobject_cast<QFileDialog *>(widget);
			    dialog && dialog->isVisible()) {
				cancel.stop();
				title = dialog->windowTitle();
				filters = dialog->nameFilters();
				QDir().mkpath(TAVI_ARTIFACT_DIR);
				EXPECT_TRUE(dialog->grab().save(TAVI_ARTIFACT_DIR
								"/picture-file-dialog.png"));
				dialog->reject();
				return;
			}
	});
	cancel.start(20);
	const int before = ItemCount();
	Add(2, nullptr);
	// Needed when no dialog showed up: the timer would otherwise go on ticking through the checks.
	cancel.stop();
	// Both are taken out before the checks so that later tests run without them. Removing the
	// toolkit's does no harm if its catalogue did not load and it was never installed.
	qApp->removeTranslator(&toolkitTexts);
	qApp->removeTranslator(&translator);
	EXPECT_EQ(title, QString::fromUtf8("图片浏览器"));
	EXPECT_EQ(filters,
		  (QStringList{QString::fromUtf8("所有图片(*.bmp *.tga *.png *.jpeg *.jpg *.gif)"),
			       QString::fromUtf8("所有文件(*.*)")}));
	EXPECT_EQ(ItemCount(), before) << "cancelled";
}

TEST_F(MainFrameAddSource, CamerasAreRefusedWithTheirNotices)
{
	Load();
	/* A camera in the scene: the box, and no dialog. */
	zub_source_t *camera = zub_source_create("dshow_input", "Cam", nullptr, nullptr);
	// The scene holds the camera from here on, but the test keeps its own reference until the end;
	// that reference lets the camera outlive its item further down.
	zub_scene_add(scene, camera);
	WaitFor([] { return false; }, 50);
	const int before = ItemCount();
	// This camera was created without a device id, so the refusal of "cam-b" rests on a camera
	// being in the scene and not on the device.
	const AnsweredBox box = AnswerNextBox([this] { Add(0, R"({"camera":"cam-b","resolution":"1280x720"})"); });
	EXPECT_TRUE(box.seen);
	EXPECT_EQ(box.text, QString::fromUtf8("为了保证您的直播画质，无法同时开启2个及以上摄像头。如果想"
					      "要更换摄像头，请删除当前摄像头再进行添加。"));
	EXPECT_EQ(dialogs.runs.size(), 1u) << "only the chooser ran";

	/* A device that a camera outside the scene uses: the notice. */
	zub_sceneitem_t *cameraItem = zub_scene_sceneitem_from_source(scene, camera);
	// Takes the item out of the scene; the release after it gives back the reference that the
	// lookup returned.
	zub_sceneitem_remove(cameraItem);
	zub_sceneitem_release(cameraItem);
	zub_scene_prune_sources(scene);
	DataHold settings(zub_data_create());
	// The same id as in the answer below: the scene no longer has a camera, so now the device
	// itself is the ground for refusal.
	zub_data_set_string(settings, "video_device_id", "cam-b");
	zub_source_update(camera, settings);
	WaitFor([] { return false; }, 50);

	bool noticeSeen = false;
	auto *poll = new QTimer;
	QObject::connect(poll, &QTimer::timeout, [poll, &noticeSeen]() {
		for (QWidget *widget : QApplication::topLevelWidgets())
			if (auto *notice = qobject_cast<CWndCameraExists *>(widget))
				if (notice->isVisible()) {
					noticeSeen = true;
					notice->reject();
					poll->deleteLater();
				}
	});
	poll->start(20);
	Add(0, R"({"camera":"cam-b","resolution":"1280x720"})");
	EXPECT_TRUE(noticeSeen);
	// One less than before, because the test removed the camera's item itself and the refused run
	// added none.
	EXPECT_EQ(ItemCount(), before - 1);
	zub_source_release(camera);
	EXPECT_TRUE(uploads.Next().empty());
}

TEST_F(MainFrameAddSource, WithoutASceneTheSourceGoesAndNothingIsReported)
{
	Load();
	// Raised only while the scenes are cleared and lowered straight after, so the count ends where
	// it began.
	window->m_saveDisableCount++;
	window->ClearAllSceneData();
	window->m_saveDisableCount--;
	WaitFor([] { return false; }, 100);
	ASSERT_EQ(window->GetCurrentScene(), nullptr);

	Add(1, R"({"text":"lost","font_name":"Noto Sans","font_size":20})");
	EXPECT_EQ(dialogs.runs.size(), 2u) << "the dialog answered";
	// The dialog's answer did make a source; with no scene to hold it, the flow has to let it go.
	// The wait allows for destruction that happens a little later.
	EXPECT_TRUE(WaitFor([] { return TextSourceCount() == 0; }, 5000)) << "no text source left";

	/* Called directly, it answers false and keeps the caller's reference. */
	TextSourceParam param;
	zub_source_t *source = param.CreateSource();
	ASSERT_NE(source, nullptr);
	// A weak reference lets the test see the source end without keeping it alive.
	zub_weak_source_t *weak = zub_source_get_weak_source(source);
	// A refusal must not use up the caller's reference: the release on the next line is the one
	// that ends the source.
	EXPECT_FALSE(window->AddSourceToScene(source));
	zub_source_release(source);
	/* The graphics thread may hold it for the tick it is in. */
	EXPECT_TRUE(WaitFor([weak] { return zub_weak_source_expired(weak); }, 5000));
	zub_weak_source_release(weak);
	EXPECT_TRUE(uploads.Next().empty());
}

TEST_F(MainFrameAddSource, TextSlidesPictureAndClipAddedByTheFlowDrawInTheProgram)
{
	Load();
	auto picturePath = [this](const char *name, Qt::GlobalColor colour) {
		QImage picture(64, 48, QImage::Format_RGB32);
		picture.fill(colour);
		const std::string path = (files / name).string();
		EXPECT_TRUE(picture.save(QString::fromStdString(path)));
		return path;
	};
	const std::string image = picturePath("image.png", Qt::red);
	const std::string slideA = picturePath("slide-a.png", Qt::green);
	const std::string slideB = picturePath("slide-b.png", Qt::blue);
	const std::string clip = (files / "clip.mp4").string();
	// Makes a clip of 64x48 pixels with 10 frames a second for 20 s, so 200 frames. The test needs
	// an ffmpeg program it can run, which gets up to 30 s.
	ASSERT_TRUE(peer::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
			       "color=c=yellow:s=64x48:r=10:d=20", "-c:v", "mpeg4", clip},
			      30000)
			.ok());

	struct Row {
		int kind;
		std::string answer;
	};
	const std::vector<Row> rows = {
	    {1, R"({"text":"TAVI","font_name":"Noto Sans","font_size":48,"text_color":16777215})"},
	    {2, ""},
	    {3, R"({"loop":true,"times":5,"array_image":[{"value":")" + slideA +
		    R"("},{"value":")" + slideB + R"("}]})"},
	    {4, R"({"local_file":true,"start_index":0,"array_file":[{"value":")" + clip + R"("}]})"},
	};
	zub_video_info video = {};
	ASSERT_TRUE(zub_get_video_info(&video));
	ZUBSource program(window->GetCurrentScene());
	for (const Row &row : rows) {
		SCOPED_TRACE(row.kind);
		// The scene is emptied before each row, so the pixels counted below can only come from the
		// source this row adds.
		for (zub_sceneitem_t *item : Items(scene))
			zub_sceneitem_remove(item);
		QString title;
		if (row.kind == 2)
			AnswerFileDialog(QString::fromStdString(image), &title);
		Add(row.kind, row.answer.empty() ? nullptr : row.answer.c_str());
		zub_sceneitem_t *top = TopItem(scene);
		ASSERT_NE(top, nullptr);
		zub_source_t *added = zub_sceneitem_get_source(top);
		// The size can stay 0 until the picture or clip has been opened, so it is waited for
		// instead of read once.
		EXPECT_TRUE(WaitFor(
		    [added] { return zub_source_get_width(added) && zub_source_get_height(added); },
		    20000))
		    << "no size";
		/* The program picture: transparent where nothing drew. */
		size_t drawn = 0;
		WaitFor(
		    [&] {
			    const Picture picture = read_back_picture(program, video.base_width,
								      video.base_height, vec4{});
			    // Reset in every round, since the count lives outside the lambda and would
			    // otherwise grow from one picture to the next.
			    drawn = 0;
			    // Looks at every fourth byte from index 3, the alpha of each RGBA pixel: two
			    // pixels are judged by bytes 3 and 7. The picture is cleared to zero alpha, so any
			    // other value was drawn.
			    for (size_t i = 3; i < picture.rgba.size(); i += 4)
				    drawn += picture.rgba[i] != 0;
			    // More than 100 pixels rules out a few stray ones; a 64x48 picture drawn at full
			    // size covers 3072.
			    return drawn > 100;
		    },
		    20000);
		EXPECT_GT(drawn, 100u) << zub_source_get_id(added) << " drew nothing";
	}
}

TEST(MediaLogText, LongTextsAreCutAtAWholeCharacter)
{
	const std::string ascii(1100, 'a');
	// 1100 bytes go in and 1023 come out; one-byte characters can fill the limit exactly.
	EXPECT_EQ(FormatMediaLogText("%s", ascii.c_str()).size(), 1023u);
	/* "path:" is 5 bytes; three-byte characters then end at 5 + 3k: the 1023rd byte falls
	 * inside the 340th character, which goes whole. */
	std::string wide;
	for (int i = 0; i < 400; i++)
		wide += "图";
	const std::string cut = FormatMediaLogText("path:%s", wide.c_str());
	// 400 characters make 5 + 1200 bytes. With 339 of them the text has 1022 bytes, while the
	// 340th would end at 1025, so the result stays one byte short of the limit.
	EXPECT_EQ(cut.size(), 5u + 3 * 339);
	EXPECT_EQ(cut.substr(0, 5), "path:");
	EXPECT_EQ(FormatMediaLogText("x:%d y:%d w:%zd h:%zd ", 100, 50, (ssize_t)800, (ssize_t)600),
		  "x:100 y:50 w:800 h:600 ");
	// A text of just the limit's length must come back whole, which pins the cut to lengths above
	// 1023.
	const std::string exact(1023, 'b');
	EXPECT_EQ(FormatMediaLogText("%s", exact.c_str()), exact);
}

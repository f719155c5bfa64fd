/* Editing a source from the list through a scripted seam over the real records: the keys
 * each dialog is filled with, the accepted answer written into the same source, a
 * cancelled dialog changing nothing, the kinds that have no edit dialog, and the camera's
 * dialog left open without waiting. */
#include "mainframe-sources-test.h"

#include "source-params.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace mainframetest;

namespace
{

// Text that is not a JSON object gives an empty object, whose lookups return defaults. A check for
// false or for a missing key would then pass too, so the checks for real values beside it carry
// the weight.
QJsonObject Json(const std::string &text)
{
	return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

// Serialises the whole settings, so comparing two results catches a change in any stored key. The
// returned string is built before the local hold is destroyed and does not depend on it.
std::string SettingsJson(zub_source_t *source)
{
	DataHold settings(zub_source_get_settings(source));
	return zub_data_get_json(settings);
}

// Builds the list form the file sources take, one object with a "value" path per file. The
// scripted answers use the same form in array_file and array_image.
DataArrayRef Files(std::initializer_list<const char *> paths)
{
	DataArrayRef list = DataArrayRef::Adopt(zub_data_array_create());
	for (const char *path : paths) {
		DataHold item(zub_data_create());
		zub_data_set_string(item, "value", path);
		zub_data_array_push_back(list.get(), item);
	}
	return list;
}

} // namespace

// Adds one round trip to the shared fixture: script an answer, send the edit request, and hand
// back what the dialog was given. The tests then read the source itself to see what was written.
class MainFrameEditSource : public MainFrameSourcesTest
{
      protected:
	/* Runs the edit request with answer (JSON, null: cancelled); the data the one dialog
	 * was filled with, empty when no dialog ran. */
	QJsonObject Edit(zub_source_t *source, const char *answer, const char *dialog)
	{
		dialogs.Answer(answer);
		// Forgets the runs of earlier edits, so the count and the first entry below belong to this
		// request alone.
		dialogs.runs.clear();
		// The runs are read straight after this call, so the helper suits only dialogs that finish
		// before it returns. The camera's dialog does not, and its test makes the call itself.
		window->on_editSource(ZUBSource::Ref(source));
		// A null dialog name means the source must not open one at all.
		if (!dialog) {
			EXPECT_TRUE(dialogs.runs.empty());
			return QJsonObject();
		}
		EXPECT_EQ(dialogs.runs.size(), 1u);
		// EXPECT_EQ records a failure and goes on, and ASSERT_EQ cannot be used in a function that
		// returns a value, so the empty list must be caught here before its first entry is read.
		if (dialogs.runs.empty())
			return QJsonObject();
		EXPECT_EQ(dialogs.runs[0].first, dialog);
		return Json(dialogs.runs[0].second);
	}
};

TEST_F(MainFrameEditSource, DialogsAreFilledFromTheSourceAndWriteTheirAnswerBack)
{
	Load();

	TextSourceParam text;
	text.text = "hi";
	text.font_size = 30;
	text.slide_speed = 40;
	ZUBSource textSource(text.CreateSource());
	ASSERT_TRUE(textSource);
	// Every value differs from what the source starts with. The colour 65280 is 0x00FF00, which is
	// read back below, and layout_v 1 must come back as vertical text.
	const char *textAnswer = R"({"text":"bye","font_name":"Noto Sans","font_size":24,)"
				 R"("text_color":65280,"text_alpha":10,"layout_v":1,"slode_speed":70})";
	/* Cancelled first: nothing changes. */
	const std::string textBefore = SettingsJson(textSource);
	Edit(textSource, nullptr, "CWndSourceText");
	EXPECT_EQ(SettingsJson(textSource), textBefore);
	QJsonObject filled = Edit(textSource, textAnswer, "CWndSourceText");
	EXPECT_EQ(filled["text"].toString(), "hi");
	EXPECT_EQ(filled["text_speed"].toInt(), 40) << "the scroll speed goes out as text_speed";
	EXPECT_EQ(filled["font_size"].toInt(), 30);
	EXPECT_FALSE(filled.contains("slode_speed"));
	// Read from the same source object that was edited, which shows that the answer went into it
	// and not into a replacement.
	TextSourceParam read;
	ASSERT_TRUE(ReadTextSourceParam(textSource, read));
	EXPECT_EQ(read.text, "bye");
	EXPECT_EQ(read.slide_speed, 70) << "and comes back as slode_speed";
	EXPECT_EQ(read.font_size, 24);
	EXPECT_EQ(read.color, 0x00FF00u);
	EXPECT_TRUE(read.vertical);

	MediaSourceParam local;
	local.files = Files({"/v/a.mp4", "/v/b.mp4"});
	local.index = 1;
	ZUBSource localSource(local.CreateSource());
	ASSERT_TRUE(localSource);
	// The list goes out as "array" but comes back as "array_file". The answer's three files must
	// replace the two old ones; appending them would leave five.
	filled = Edit(localSource,
		      R"({"local_file":true,"start_index":0,"array_file":[{"value":"/v/c.mp4"},)"
		      R"({"value":"/v/d.mp4"},{"value":"/v/e.mp4"}]})",
		      "CWndSourceLocalVideo");
	EXPECT_EQ(filled["start_index"].toInt(), 1);
	ASSERT_EQ(filled["array"].toArray().size(), 2);
	EXPECT_EQ(filled["array"].toArray()[1].toObject()["value"].toString(), "/v/b.mp4");
	MediaSourceParam localRead;
	ASSERT_TRUE(ReadMediaSourceParam(localSource, localRead));
	EXPECT_EQ(localRead.index, 0);
	EXPECT_EQ(localRead.files.size(), 3u);
	EXPECT_TRUE(localRead.is_local_file);

	MediaSourceParam network;
	network.is_local_file = false;
	network.input = "rtsp://127.0.0.1:8554/cam";
	ZUBSource netSource(network.CreateSource());
	ASSERT_TRUE(netSource);
	// The answer carries only the address, so the edit has to work out the rest: the source stays
	// a network one, and input_format must follow the new address from rtsp to https.
	filled = Edit(netSource, R"({"url":"https://127.0.0.1:8443/live.m3u8"})",
		      "CWndSourceNetVideo");
	EXPECT_EQ(filled["url"].toString(), "rtsp://127.0.0.1:8554/cam");
	const QJsonObject netSettings = Json(SettingsJson(netSource));
	EXPECT_EQ(netSettings["input"].toString(), "https://127.0.0.1:8443/live.m3u8");
	EXPECT_FALSE(netSettings["is_local_file"].toBool());
	EXPECT_EQ(netSettings["input_format"].toString(), "https") << "no RTSP demuxer left over";

	SlideshowParam slides;
	slides.slide_seconds = 5;
	slides.files = Files({"/p/a.png", "/p/b.png"});
	ZUBSource slideSource(slides.CreateSource());
	ASSERT_TRUE(slideSource);
	// The two directions use different units: 5 seconds go out as 5000, while the answer's 7 is in
	// seconds and is stored as a slide_time of 7000. The list also changes its key, from "array"
	// to "array_image".
	filled = Edit(slideSource, R"({"loop":false,"times":7,"array_image":[{"value":"/p/c.png"}]})",
		      "CWndSourceSlide");
	EXPECT_EQ(filled["times"].toInt(), 5000);
	EXPECT_EQ(filled["array"].toArray().size(), 2);
	const QJsonObject slideSettings = Json(SettingsJson(slideSource));
	EXPECT_EQ(slideSettings["slide_time"].toInt(), 7000);
	EXPECT_FALSE(slideSettings["loop"].toBool());
	EXPECT_EQ(slideSettings["files"].toArray().size(), 1);

	GameCaptureParam game;
	game.window = "Game:game:game.exe";
	game.capture_cursor = true;
	ZUBSource gameSource(game.CreateSource());
	ASSERT_TRUE(gameSource);
	// Both flags are the reverse of the source's, cursor from true to false and hook from false to
	// true, so one that was not written back would show.
	filled = Edit(gameSource,
		      R"({"cursor":false,"hook":true,"windows_des":"Other:o:o.exe","windows_name":"Other"})",
		      "CWndSourceGame");
	EXPECT_TRUE(filled["cursor"].toBool());
	EXPECT_FALSE(filled["hook"].toBool());
	EXPECT_EQ(filled["windows_des"].toString(), "Game:game:game.exe");
	GameCaptureParam gameRead;
	ASSERT_TRUE(ReadGameCaptureParam(gameSource, gameRead));
	EXPECT_EQ(gameRead.window, "Other:o:o.exe");
	EXPECT_FALSE(gameRead.capture_cursor);
	EXPECT_TRUE(gameRead.anti_cheat_hook);
}

TEST_F(MainFrameEditSource, CapturesAndPicturesHaveNoEditAndTheCameraDialogIsModeless)
{
	Load();
	WindowCaptureParam windowCapture;
	windowCapture.window = "A:a:a";
	ImageSourceParam image;
	image.file = "/p/a.png";
	MonitorCaptureParam screen;
	// The screen and the region are the same kind of record; only the width and height set on the
	// second one set them apart, and neither may open a dialog.
	MonitorCaptureParam region;
	region.width = 300;
	region.height = 200;
	for (zub_source_t *made : {windowCapture.CreateSource(), image.CreateSource(),
				   screen.CreateSource(), region.CreateSource()}) {
		ASSERT_NE(made, nullptr);
		SCOPED_TRACE(zub_source_get_id(made));
		const std::string before = SettingsJson(made);
		// An accepted answer is waiting with keys that other dialogs use, so a dialog opened by
		// mistake would be recorded and its answer could show in the settings.
		Edit(made, R"({"text":"x","url":"y","windows_des":"z"})", nullptr);
		EXPECT_EQ(SettingsJson(made), before);
		// The loop works with the raw pointers CreateSource returned, so the reference is given
		// back by hand.
		zub_source_release(made);
	}

	ZUBSource camera(zub_source_create("dshow_input", "Cam", nullptr, nullptr));
	dialogs.runs.clear();
	window->on_editSource(camera);
	/* Back here with the dialog still open: it does not wait. */
	ASSERT_EQ(dialogs.cameraEdits, std::vector<std::string>{"Cam"});
	// Stops the test here if there is no dialog, as the next lines use the pointer.
	ASSERT_TRUE(dialogs.cameraDialog);
	EXPECT_TRUE(dialogs.cameraDialog->isVisible());
	EXPECT_FALSE(dialogs.cameraDialog->isModal());
	// The camera's dialog is recorded in cameraEdits, apart from the runs of the dialogs that wait
	// for an answer.
	EXPECT_TRUE(dialogs.runs.empty());
	dialogs.cameraDialog->close();
	EXPECT_TRUE(WaitFor(
	    [this] {
		    // Qt holds back deferred deletions until control returns to the right event loop,
		    // which does not happen inside a test body, so they are delivered explicitly before
		    // the pointer is checked.
		    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		    return dialogs.cameraDialog.isNull();
	    },
	    2000))
	    << "the closed dialog deletes itself";
}

TEST_F(MainFrameEditSource, WithoutTheDialogsAddAndEditLogThatTheyWaitAndChangeNothing)
{
	ASSERT_TRUE(StartCore());
	Build();
	ASSERT_EQ(Init(), "");
	/* The program's own installation: the records without their dialogs. */
	SourceParamsSeam records;
	SourceDialogsSeamSlot::Install(&records);
	ZUBScene scene = ZUBScene::Ref(Current(window));
	// Taken before the add request, as the comparison below is what shows that no row was added.
	const int rows = window->m_sourceList->GetStm()->rowCount();
	window->on_sources_manager_add_clicked();
	EXPECT_TRUE(log.has(LOG_INFO, "CMainFrame: ChoseSourceDlg waits for the source editing dialogs"));
	EXPECT_EQ(window->m_sourceList->GetStm()->rowCount(), rows);

	// A text source is used because it is a kind that has an edit dialog; a capture or picture
	// would leave the settings alone in any case.
	TextSourceParam text;
	text.text = "kept";
	ZUBSource source(text.CreateSource());
	const std::string before = SettingsJson(source);
	window->on_editSource(source);
	// The log names the dialog that would have opened, so this also shows that the request got as
	// far as choosing the right one for the source.
	EXPECT_TRUE(log.has(LOG_INFO, "CMainFrame: CWndSourceText waits for the source editing dialogs"));
	EXPECT_EQ(SettingsJson(source), before);
}

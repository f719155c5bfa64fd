/* What the add, edit and volume-control tests of the main window share: the window started
 * with the test camera type, a scripted SourceDialogsSeam over the real parameter records
 * (the chooser's kind, the dialogs' answers, the region picker, the camera's edit dialog),
 * the media-log events the live-service stand-in received, and the colour the program
 * shows. */
#pragma once

#include "mainframe-scenes-test.h"

#include "seams/source-dialogs-seam.h"
#include "source-params-seam.h"
#include "source-read-back.h"

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QRect>

#include <string>
#include <utility>
#include <vector>

namespace mainframetest
{

using DataHold = OwnedHandle<zub_data_t, zub_data_release>;

/* The dialogs as the host would answer them, over the real records. */
struct ScriptedDialogs : SourceParamsSeam {
	int kind = -1;
	bool chosen = true;
	/* Handed out (a new reference) by the next dialog; null: cancelled. */
	DataHold answer;
	bool regionPicked = false;
	QRect region;

	/* Every dialog run, with the JSON of the data it was filled with ("" for none). */
	std::vector<std::pair<std::string, std::string>> runs;
	std::vector<std::string> cameraEdits;
	QPointer<QDialog> cameraDialog;

	bool ChooseSourceType(QWidget *, int &type) override
	{
		runs.emplace_back("ChoseSourceDlg", "");
		type = kind;
		return chosen;
	}
	zub_data_t *CameraSourceSettings(int mode, zub_source_t *, QWidget *) override
	{
		runs.emplace_back("SourceCameraSettingDlg", std::to_string(mode));
		return Hand();
	}
	zub_data_t *EditSourceData(const char *dialog, zub_data_t *data, QWidget *) override
	{
		runs.emplace_back(dialog, data ? zub_data_get_json(data) : "");
		return Hand();
	}
	bool PickScreenRegion(QRect &rect) override
	{
		runs.emplace_back("SnapScreenshot", "");
		rect = region;
		return regionPicked;
	}
	QWidget *CreateCameraEditDialog(zub_source_t *source) override
	{
		cameraEdits.push_back(zub_source_get_name(source));
		cameraDialog = new QDialog;
		return cameraDialog;
	}
	/* A media source's settings as created: a local item that cannot play ends at once
	 * and the window moves its play list on. */
	zub_source_t *CreateMediaSource(MediaSourceParam &param) override
	{
		zub_source_t *source = SourceParamsSeam::CreateMediaSource(param);
		if (source) {
			zub_data_t *settings = zub_source_get_settings(source);
			createdMedia = zub_data_get_json(settings);
			zub_data_release(settings);
		}
		return source;
	}
	std::string createdMedia;

	zub_data_t *Hand()
	{
		if (answer)
			zub_data_addref(answer);
		return answer.get();
	}
	void Answer(const char *json) { answer.reset(json ? zub_data_create_from_json(json) : nullptr); }
};

/* The window loaded with the test camera type and the scripted dialogs installed; the
 * null seam again at the end. */
class MainFrameSourcesTest : public MainFrameTest
{
      protected:
	void TearDown() override
	{
		SourceDialogsSeamSlot::Install(nullptr);
		MainFrameTest::TearDown();
	}
	void Load()
	{
		ASSERT_TRUE(StartCore());
		RegisterTestCamera();
		Build();
		ASSERT_EQ(Init(), "");
		SourceDialogsSeamSlot::Install(&dialogs);
	}
	ScriptedDialogs dialogs;
};

/* The scene's items, bottom to top. */
inline std::vector<zub_sceneitem_t *> Items(zub_scene_t *scene)
{
	std::vector<zub_sceneitem_t *> items;
	zub_scene_enum_items(
	    scene,
	    [](zub_scene_t *, zub_sceneitem_t *item, void *out) {
		    static_cast<std::vector<zub_sceneitem_t *> *>(out)->push_back(item);
		    return true;
	    },
	    &items);
	return items;
}

/* One media-log event as uploaded. */
struct UploadedEvent {
	std::string name, text;
	bool operator==(const UploadedEvent &o) const { return name == o.name && text == o.text; }
};

/* The mean colour of what was drawn (the program is cleared to transparent). */
inline QColor DrawnColour(const Picture &picture)
{
	long sum[3] = {0, 0, 0}, n = 0;
	for (size_t i = 0; i + 3 < picture.rgba.size(); i += 4) {
		if (!picture.rgba[i + 3])
			continue;
		++n;
		for (int c = 0; c < 3; ++c)
			sum[c] += picture.rgba[i + c];
	}
	return n ? QColor(int(sum[0] / n), int(sum[1] / n), int(sum[2] / n)) : QColor();
}

/* The strongest channel of a colour that is plainly one of red, green or blue; 'x'
 * otherwise. */
inline char Primary(const QColor &colour)
{
	const int r = colour.red(), g = colour.green(), b = colour.blue();
	if (r > 150 && g < 80 && b < 80)
		return 'r';
	if (g > 100 && r < 80 && b < 80)
		return 'g';
	if (b > 150 && r < 80 && g < 80)
		return 'b';
	return 'x';
}

} // namespace mainframetest

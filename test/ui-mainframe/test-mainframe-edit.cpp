/* Editing the current scene from the preview: the menu's entries (the camera entry only
 * for a camera), rotation, flips, fit and stretch, centring, reset, the order codes, the
 * arrow keys with and without the lock, removal with its one question, the filters
 * dialog that replaces the open one, unlimited advanced audio dialogs and the camera
 * configuration of the top-most camera; the windows opened from the window drawn dark
 * (kept as dark-<window>.png among the test artifacts). */
#include "mainframe-test.h"

#include "seams/live-tools-seam.h"
#include "seams/source-dialogs-seam.h"

#include "basic-adv-audio.h"
#include "basic-filters.h"
#include "basic-filters-form.h"
#include "focus-list.h"
#include "basic-preview.h"
#include "source-tree.h"
#include "properties-view.h"
#include "visibility-item-widget.h"
#include "vol-control.h"

#include <zub.h>

#include <QAction>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <cmath>

using namespace mainframetest;

namespace
{

vec2 TopLeftOf(zub_sceneitem_t *item)
{
	zub_sceneitem_force_update_transform(item);
	matrix4 box;
	zub_sceneitem_get_box_transform(item, &box);
	vec2 lo;
	vec2_set(&lo, INFINITY, INFINITY);
	for (float u : {0.0f, 1.0f})
		for (float v : {0.0f, 1.0f}) {
			vec3 c, out;
			vec3_set(&c, u, v, 0.0f);
			vec3_transform(&out, &c, &box);
			lo.x = std::min(lo.x, out.x);
			lo.y = std::min(lo.y, out.y);
		}
	return lo;
}

vec2 PosOf(zub_sceneitem_t *item)
{
	vec2 pos;
	zub_sceneitem_get_pos(item, &pos);
	return pos;
}

/* The lock button as the live tools would make it: a tool button with its text. */
struct ButtonItems : LiveToolsSeam {
	QWidget *CreateLiveButtonItem(const QString &text, const QString &) override
	{
		auto *button = new QToolButton;
		button->setText(text);
		return button;
	}
	void SetLiveButtonItem(QWidget *item, const QString &text, const QString &image) override
	{
		static_cast<QToolButton *>(item)->setText(text);
		lastImage = image;
	}
	QString lastImage;
};

/* The share of a window's pixels that are dark (light below 100 of 255); the window is
 * kept as dark-<name>.png among the test artifacts. */
double DarkShare(QWidget *window, const char *name)
{
	QApplication::processEvents();
	const QImage image = window->grab().toImage();
	QDir().mkpath(TAVI_ARTIFACT_DIR);
	EXPECT_TRUE(image.save(QString(TAVI_ARTIFACT_DIR "/dark-%1.png").arg(name)));
	size_t dark = 0;
	for (int y = 0; y < image.height(); y++)
		for (int x = 0; x < image.width(); x++)
			dark += QColor(image.pixel(x, y)).lightness() < 100;
	return image.isNull() ? 0.0 : double(dark) / (double(image.width()) * image.height());
}

/* The number of light pixels (lightness above 150) of w, or of its part, kept as
 * dark-<name>.png among the test artifacts. */
int LightMarks(QWidget *w, const char *name, const QRect &part = QRect())
{
	QApplication::processEvents();
	const QImage image = w->grab(part.isNull() ? QRect(QPoint(), w->size()) : part).toImage();
	QDir().mkpath(TAVI_ARTIFACT_DIR);
	EXPECT_TRUE(image.save(QString(TAVI_ARTIFACT_DIR "/dark-%1.png").arg(name)));
	int light = 0;
	for (int y = 0; y < image.height(); y++)
		for (int x = 0; x < image.width(); x++)
			light += QColor(image.pixel(x, y)).lightness() > 150;
	return light;
}

struct CameraDialogs : SourceDialogsSeam {
	void OpenCameraConfigDialog(zub_source_t *source) override
	{
		opened.push_back(zub_source_get_name(source));
	}
	std::vector<std::string> opened;
};

} // namespace

class MainFrameEdit : public MainFrameTest
{
      protected:
	void Load()
	{
		ASSERT_TRUE(StartCore());
		Build();
		ASSERT_EQ(Init(), "");
		zub_source_t *source = window->GetCurrentScene();
		ASSERT_NE(source, nullptr);
		scene = zub_scene_from_source(source);
		zub_source_release(source);
	}
	/* A colour item of w x h in the current scene at pos (the scene holds it). */
	zub_sceneitem_t *AddColour(const char *name, int w, int h, float x = 0, float y = 0,
				   const char *id = "color_source")
	{
		zub_data_t *settings = zub_data_create();
		zub_data_set_int(settings, "width", w);
		zub_data_set_int(settings, "height", h);
		zub_source_t *source = zub_source_create(id, name, settings, nullptr);
		zub_data_release(settings);
		zub_sceneitem_t *item = zub_scene_add(scene, source);
		zub_source_release(source);
		vec2 pos;
		vec2_set(&pos, x, y);
		zub_sceneitem_set_pos(item, &pos);
		WaitFor([] { return false; }, 50);
		return item;
	}
	void SelectOnly(zub_sceneitem_t *item)
	{
		zub_scene_enum_items(
		    scene,
		    [](zub_scene_t *, zub_sceneitem_t *i, void *keep) {
			    zub_sceneitem_select(i, i == keep);
			    return true;
		    },
		    item);
		WaitFor([this, item] { return window->GetSelectedSceneItem().get() == item; },
			2000);
	}
	QStringList MenuTexts()
	{
		QMenu *menu = window->BuildPreviewMenu();
		QStringList texts;
		for (QAction *a : menu->actions())
			texts << (a->isSeparator() ? QString("-") : a->text());
		delete menu;
		return texts;
	}
	zub_scene_t *scene = nullptr;
};

TEST_F(MainFrameEdit, TheMenuEndsWithTheCameraEntryOnlyForACamera)
{
	Load();
	zub_sceneitem_t *colour = AddColour("Colour", 100, 100);
	zub_sceneitem_t *camera = AddColour("Camera", 100, 100, 0, 0, "dshow_input");

	SelectOnly(nullptr);
	const QStringList plain = MenuTexts();
	ASSERT_EQ(plain.size(), 20);
	EXPECT_EQ(plain.first(), "Remove");
	EXPECT_EQ(plain[1], window->actionLockPreview->text());
	EXPECT_EQ(plain.last(), "&Reset Transform");
	EXPECT_EQ(plain.count("-"), 5);
	SelectOnly(colour);
	EXPECT_EQ(MenuTexts(), plain);

	SelectOnly(camera);
	const QStringList withCamera = MenuTexts();
	ASSERT_EQ(withCamera.size(), 22);
	EXPECT_EQ(withCamera[20], "-");
	EXPECT_EQ(withCamera[21], QString::fromUtf8("调整摄像头画质"));

	/* The camera configuration opens the top-most camera, whichever item is selected. */
	CameraDialogs dialogs;
	SourceDialogsSeamSlot::Install(&dialogs);
	AddColour("Camera 2", 50, 50, 0, 0, "dshow_input");
	SelectOnly(colour);
	window->on_action_openCameraConfig_triggered();
	zub_sceneitem_remove(camera);
	window->on_action_openCameraConfig_triggered();
	SourceDialogsSeamSlot::Install(nullptr);
	EXPECT_EQ(dialogs.opened, (std::vector<std::string>{"Camera 2", "Camera 2"}));

	/* The menu opens at the cursor and closes again. */
	QTimer::singleShot(100, [] {
		if (QWidget *popup = QApplication::activePopupWidget())
			popup->close();
	});
	window->on_preview_customContextMenuRequested(QPoint());
	EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(MainFrameEdit, RotateFlipFitCentreAndResetFollowTheirRules)
{
	Load();
	zub_sceneitem_t *item = AddColour("Box", 200, 100, 300, 200);
	SelectOnly(item);

	/* 270 + 90 stores 0, -270 - 90 stores 0; the box keeps its top-left. */
	for (float start : {270.0f, -270.0f}) {
		SCOPED_TRACE(start);
		zub_sceneitem_set_rot(item, start);
		const vec2 before = TopLeftOf(item);
		if (start > 0)
			window->on_actionRotate90CW_triggered();
		else
			window->on_actionRotate90CCW_triggered();
		EXPECT_EQ(zub_sceneitem_get_rot(item), 0.0f);
		const vec2 after = TopLeftOf(item);
		EXPECT_NEAR(after.x, before.x, 0.01);
		EXPECT_NEAR(after.y, before.y, 0.01);
	}

	/* Flipping twice restores scale and position. */
	const vec2 pos = PosOf(item);
	for (auto flip : {&CMainFrame::on_actionFlipHorizontal_triggered,
			  &CMainFrame::on_actionFlipVertical_triggered}) {
		const vec2 before = TopLeftOf(item);
		(window->*flip)();
		vec2 scale;
		zub_sceneitem_get_scale(item, &scale);
		EXPECT_EQ(scale.x * scale.y, -1.0f);
		EXPECT_NEAR(TopLeftOf(item).x, before.x, 0.01);
		EXPECT_NEAR(TopLeftOf(item).y, before.y, 0.01);
		(window->*flip)();
		zub_sceneitem_get_scale(item, &scale);
		EXPECT_EQ(scale.x, 1.0f);
		EXPECT_EQ(scale.y, 1.0f);
		EXPECT_NEAR(PosOf(item).x, pos.x, 0.01);
		EXPECT_NEAR(PosOf(item).y, pos.y, 0.01);
	}

	/* Fit and stretch of an item turned by 90. */
	zub_video_info ovi;
	ASSERT_TRUE(zub_get_video_info(&ovi));
	zub_sceneitem_set_rot(item, 90.0f);
	for (auto fit :
	     {std::make_pair(&CMainFrame::on_actionFitToScreen_triggered, ZUB_BOUNDS_SCALE_INNER),
	      std::make_pair(&CMainFrame::on_actionStretchToScreen_triggered,
			     ZUB_BOUNDS_STRETCH)}) {
		(window->*fit.first)();
		zub_transform_info info;
		zub_sceneitem_get_info(item, &info);
		EXPECT_EQ(info.bounds_type, fit.second);
		EXPECT_EQ(info.alignment, 9u);
		EXPECT_EQ(info.bounds.x, (float)ovi.base_height);
		EXPECT_EQ(info.bounds.y, (float)ovi.base_width);
		EXPECT_EQ(info.rot, 90.0f);
		EXPECT_EQ(info.pos.x, 0.0f);
	}

	/* Vertical centring keeps position x as the top-left x; horizontal keeps y. */
	window->on_actionResetTransform_triggered();
	vec2 at;
	vec2_set(&at, 40.0f, 70.0f);
	zub_sceneitem_set_pos(item, &at);
	window->on_actionVerticalCenter_triggered();
	EXPECT_NEAR(TopLeftOf(item).x, 40.0f, 0.01);
	EXPECT_NEAR(TopLeftOf(item).y, ovi.base_height / 2.0f - 50.0f, 0.01);
	zub_sceneitem_set_pos(item, &at);
	window->on_actionHorizontalCenter_triggered();
	EXPECT_NEAR(TopLeftOf(item).x, ovi.base_width / 2.0f - 100.0f, 0.01);
	EXPECT_NEAR(TopLeftOf(item).y, 70.0f, 0.01);
	window->on_actionCenterToScreen_triggered();
	EXPECT_NEAR(TopLeftOf(item).x, ovi.base_width / 2.0f - 100.0f, 0.01);
	EXPECT_NEAR(TopLeftOf(item).y, ovi.base_height / 2.0f - 50.0f, 0.01);

	/* Reset: everything back, crop included. */
	zub_sceneitem_crop crop = {5, 6, 7, 8};
	zub_sceneitem_set_crop(item, &crop);
	zub_sceneitem_set_rot(item, 45.0f);
	window->on_actionResetTransform_triggered();
	zub_transform_info info;
	zub_sceneitem_get_info(item, &info);
	EXPECT_EQ(info.pos.x, 0.0f);
	EXPECT_EQ(info.rot, 0.0f);
	EXPECT_EQ(info.alignment, 5u);
	EXPECT_EQ(info.bounds_type, ZUB_BOUNDS_NONE);
	zub_sceneitem_get_crop(item, &crop);
	EXPECT_EQ(crop.left + crop.top + crop.right + crop.bottom, 0);

	/* Nothing selected: nothing changes. */
	zub_sceneitem_select(item, false);
	window->on_actionRotate90CW_triggered();
	EXPECT_EQ(zub_sceneitem_get_rot(item), 0.0f);
}

TEST_F(MainFrameEdit, OrderCodesArrowKeysAndTheLock)
{
	ButtonItems buttons;
	LiveToolsSeamSlot::Install(&buttons);
	Load();
	ASSERT_NE(window->m_lockButton, nullptr);
	EXPECT_EQ(static_cast<QToolButton *>(window->m_lockButton)->text(),
		  QString::fromUtf8("锁定预览"));

	zub_sceneitem_t *a = AddColour("A", 10, 10);
	zub_sceneitem_t *b = AddColour("B", 10, 10);
	zub_sceneitem_t *c = AddColour("C", 10, 10);
	SelectOnly(a);
	const struct {
		void (CMainFrame::*slot)();
		int position;
	} orders[] = {{&CMainFrame::on_actionMoveUp_triggered, 1},
		      {&CMainFrame::on_actionSourceUp_triggered, 2},
		      {&CMainFrame::on_actionMoveToBottom_triggered, 0},
		      {&CMainFrame::on_actionMoveToTop_triggered, 2},
		      {&CMainFrame::on_actionMoveDown_triggered, 1},
		      {&CMainFrame::on_actionSourceDown_triggered, 0}};
	for (const auto &o : orders) {
		(window->*o.slot)();
		EXPECT_EQ(zub_sceneitem_get_order_position(a), o.position);
		WaitFor([this, a] { return window->GetSelectedSceneItem().get() == a; }, 2000);
	}
	(void)b;
	(void)c;

	/* Arrow keys move the selection by one canvas pixel while the preview has focus. */
	window->activateWindow();
	window->m_preview->setFocus();
	ASSERT_TRUE(WaitFor([this] { return window->m_preview->hasFocus(); }));
	const vec2 start = PosOf(a);
	QTest::keyClick(window->m_preview, Qt::Key_Right);
	QTest::keyClick(window->m_preview, Qt::Key_Down);
	QTest::keyClick(window->m_preview, Qt::Key_Down);
	EXPECT_EQ(PosOf(a).x, start.x + 1);
	EXPECT_EQ(PosOf(a).y, start.y + 2);
	QTest::keyClick(window->m_preview, Qt::Key_Left);
	QTest::keyClick(window->m_preview, Qt::Key_Up);
	QTest::keyClick(window->m_preview, Qt::Key_Up);
	EXPECT_EQ(PosOf(a).x, start.x);
	EXPECT_EQ(PosOf(a).y, start.y);

	/* Locked: the keys move nothing, the menu's transforms still apply; the lock button
	 * and the action show the state. */
	window->on_toggle_lockPreview();
	EXPECT_TRUE(window->m_preview->locked);
	EXPECT_TRUE(window->actionLockPreview->isChecked());
	EXPECT_EQ(static_cast<QToolButton *>(window->m_lockButton)->text(),
		  QString::fromUtf8("解除锁定"));
	EXPECT_EQ(buttons.lastImage, ":/UI/images/UI/lock.png");
	QTest::keyClick(window->m_preview, Qt::Key_Right);
	EXPECT_EQ(PosOf(a).x, start.x);
	window->on_actionRotate90CW_triggered();
	EXPECT_EQ(zub_sceneitem_get_rot(a), 90.0f);
	const vec2 turned = PosOf(a);
	window->actionLockPreview->trigger();
	EXPECT_FALSE(window->m_preview->locked);
	EXPECT_FALSE(window->actionLockPreview->isChecked());
	EXPECT_EQ(static_cast<QToolButton *>(window->m_lockButton)->text(),
		  QString::fromUtf8("锁定预览"));
	EXPECT_EQ(buttons.lastImage, ":/UI/images/UI/unlock.png");

	/* Without the focus the keys reach nothing. */
	window->m_sourceList->setFocus();
	QTest::keyClick(window->m_sourceList, Qt::Key_Right);
	EXPECT_EQ(PosOf(a).x, turned.x);
	LiveToolsSeamSlot::Install(nullptr);
}

TEST_F(MainFrameEdit, OneItemGoesWithoutAQuestionThreeAfterOneYes)
{
	Load();
	zub_sceneitem_t *only = AddColour("Only", 10, 10);
	SelectOnly(only);
	int questions = 0;
	QTimer watcher;
	QString asked;
	bool sayYes = false;
	QObject::connect(&watcher, &QTimer::timeout, [&] {
		for (QWidget *w : QApplication::topLevelWidgets())
			if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
				questions++;
				asked = box->text();
				for (QAbstractButton *button : box->buttons())
					if (button->text() == (sayYes ? "Yes" : "No"))
						button->click();
			}
	});
	watcher.start(20);
	zub_sceneitem_addref(only);
	window->on_actionRemoveSource_triggered();
	EXPECT_EQ(zub_sceneitem_get_scene(only), nullptr);
	zub_sceneitem_release(only);
	EXPECT_EQ(questions, 0);

	zub_sceneitem_t *items[3] = {AddColour("X", 10, 10), AddColour("Y", 10, 10),
				     AddColour("Z", 10, 10)};
	for (zub_sceneitem_t *item : items)
		zub_sceneitem_select(item, true);
	for (bool yes : {false, true}) {
		SCOPED_TRACE(yes);
		sayYes = yes;
		questions = 0;
		window->on_actionRemoveSource_triggered();
		EXPECT_EQ(questions, 1);
		EXPECT_EQ(asked, "Are you sure you want to remove 3 items?");
		int left = 0;
		zub_scene_enum_items(
		    scene,
		    [](zub_scene_t *, zub_sceneitem_t *, void *n) {
			    ++*static_cast<int *>(n);
			    return true;
		    },
		    &left);
		EXPECT_EQ(left, yes ? 0 : 3);
	}
	watcher.stop();

	/* Nothing selected: nothing asked, nothing removed. */
	window->on_actionRemoveSource_triggered();
}

TEST_F(MainFrameEdit, ASecondFiltersDialogClosesTheFirstAdvancedAudioIsNotLimited)
{
	Load();
	zub_sceneitem_t *one = AddColour("One", 10, 10);
	zub_sceneitem_t *two = AddColour("Two", 10, 10);

	const auto deleted = [](const QPointer<QWidget> &dialog) {
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		return dialog.isNull();
	};
	SelectOnly(nullptr);
	window->OpenFilters();
	EXPECT_TRUE(window->m_filtersDialog.isNull()) << "nothing selected";
	SelectOnly(one);
	window->OpenFilters();
	QPointer<QWidget> first = window->m_filtersDialog;
	ASSERT_FALSE(first.isNull());
	EXPECT_TRUE(first->isVisible());
	window->OpenFilters(ZUBSource::Ref(zub_sceneitem_get_source(two)));
	EXPECT_TRUE(WaitFor([&] { return deleted(first); })) << "closed and deleted";
	ASSERT_FALSE(window->m_filtersDialog.isNull());
	EXPECT_TRUE(window->m_filtersDialog->windowTitle().contains("Two"));
	window->m_filtersDialog->close();
	EXPECT_TRUE(WaitFor([&] { return deleted(window->m_filtersDialog); }));

	window->on_actionAdvAudioProperties_triggered();
	window->on_actionAdvAudioProperties_triggered();
	int open = 0;
	for (QWidget *w : QApplication::topLevelWidgets())
		if (auto *dlg = qobject_cast<ZUBBasicAdvAudio *>(w); dlg && dlg->isVisible()) {
			open++;
			dlg->close();
		}
	EXPECT_EQ(open, 2);
}

TEST_F(MainFrameEdit, TheMenuTheDialogsAndTheBoxesTheWindowOpensAreDark)
{
	Load();
	zub_sceneitem_t *one = AddColour("One", 10, 10);
	SelectOnly(one);

	/* The mixer strips' volume sliders in the studio's look: the accent's filled part and
	 * a light handle on it. */
	const QList<VolumeSlider *> sliders = window->findChildren<VolumeSlider *>();
	ASSERT_FALSE(sliders.isEmpty());
	VolumeSlider *volume = sliders.front();
	volume->setValue((volume->minimum() + volume->maximum()) / 2);
	EXPECT_GT(LightMarks(volume, "mixer-slider"), 3) << "the handle shows";
	const QImage strip = volume->grab().toImage();
	int accent = 0;
	for (int x = 0; x < strip.width(); x++) {
		const QColor c = strip.pixelColor(x, strip.height() / 2);
		accent += c.red() > 200 && c.green() < 90 && c.blue() > 80 && c.blue() < 170;
	}
	EXPECT_GT(accent, 3) << "the filled part in the accent";

	QMenu *menu = window->BuildPreviewMenu();
	menu->popup(QPoint(50, 50));
	EXPECT_GT(DarkShare(menu, "preview-menu"), 0.7);
	delete menu;

	window->OpenFilters();
	ASSERT_FALSE(window->m_filtersDialog.isNull());
	QWidget *filters = window->m_filtersDialog;
	EXPECT_GT(DarkShare(filters, "filters"), 0.7);
	for (QPushButton *button : filters->findChildren<QPushButton *>())
		if (button->isFlat() && button->isVisible())
			EXPECT_GT(DarkShare(button, "filters-button"), 0.5)
			    << button->objectName().toStdString();
	{
		/* A filter's row and settings: its on/off box, the spin boxes' arrows and the
		 * Close button's face show light marks on the dark face, no black icon. */
		auto *dialog = static_cast<ZUBBasicFilters *>(filters);
		zub_source_t *colour =
		    zub_source_create("color_filter", "Colour", nullptr, nullptr);
		ASSERT_NE(colour, nullptr);
		zub_source_filter_add(zub_sceneitem_get_source(one), colour);
		ASSERT_TRUE(WaitFor([dialog] {
			return dialog->Form()->effectFilters->count() == 1 &&
			       dialog->PropertiesView();
		}));
		WaitFor([] { return false; }, 100);
		auto *enabled = dialog->findChild<VisibilityCheckBox *>();
		ASSERT_NE(enabled, nullptr);
		for (bool on : {true, false}) {
			enabled->setChecked(on);
			EXPECT_GT(LightMarks(enabled, on ? "filters-enabled" : "filters-disabled"),
				  3)
			    << "the on/off box shows, on: " << on;
		}
		/* Off, the box is a dark face inside its light outline (on, the accent). */
		EXPECT_GT(DarkShare(enabled, "filters-disabled-face"), 0.5);
		auto *spin = dialog->PropertiesView()->findChild<QAbstractSpinBox *>();
		ASSERT_NE(spin, nullptr);
		EXPECT_GT(LightMarks(spin, "filters-spin-box",
				     QRect(spin->width() - 16, 0, 16, spin->height())),
			  3)
		    << "the arrows show";
		QPushButton *close = dialog->Form()->buttonBox->button(QDialogButtonBox::Close);
		ASSERT_NE(close, nullptr);
		EXPECT_TRUE(close->icon().isNull()) << "no system icon drawn for a light face";
		zub_source_filter_remove(zub_sceneitem_get_source(one), colour);
		zub_source_release(colour);
	}
	{
		/* The removal's question and a file dialog, as the dialog opens them. */
		QMessageBox box(filters);
		box.setText("?");
		box.addButton(QMessageBox::Yes);
		box.show();
		EXPECT_GT(DarkShare(&box, "message-box"), 0.7);
		QFileDialog files(window, "files");
		files.setOption(QFileDialog::DontUseNativeDialog);
		files.show();
		EXPECT_GT(DarkShare(&files, "file-dialog"), 0.7);
	}
	window->m_filtersDialog->close();

	/* A source with audio for a row of the advanced audio window. */
	ZUBSource tone(zub_source_create("ffmpeg_source", "Tone", nullptr, nullptr));
	ASSERT_TRUE(tone);
	window->on_actionAdvAudioProperties_triggered();
	ZUBBasicAdvAudio *audio = nullptr;
	for (QWidget *w : QApplication::topLevelWidgets())
		if (auto *dlg = qobject_cast<ZUBBasicAdvAudio *>(w); dlg && dlg->isVisible())
			audio = dlg;
	ASSERT_NE(audio, nullptr);
	audio->SetListInactive(true);
	ASSERT_FALSE(audio->Rows().empty());
	ASSERT_TRUE(QTest::qWaitForWindowExposed(audio));
	EXPECT_GT(DarkShare(audio, "advanced-audio"), 0.7);
	auto *area = audio->findChild<QScrollArea *>();
	ASSERT_NE(area, nullptr);
	EXPECT_FALSE(area->horizontalScrollBar()->isVisible())
	    << "a scroll bar over the last row and the tracks cut off: " << audio->width()
	    << " px for " << area->widget()->sizeHint().width();
	audio->close();
}

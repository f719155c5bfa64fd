/* The beauty settings installed as the main window's beauty seam (the model and the
 * beauty panel), with the main window's beauty filter as the model's filter. */
#include "beauty-install.h"

#include "beauty-set-wgt.h"
#include "beauty-setting.h"
#include "main-window-services.h"
#include "seams/beauty-seam.h"
#include "zub-app.h"

namespace
{

class BeautySettingSeam : public BeautySeam
{
      public:
	void LoadEngine() override { Singleton<BeautySetting>::get_instance().LoadEngine(); }
	void SaveConfig() override { Singleton<BeautySetting>::get_instance().SaveConfig(); }
	QWidget *CreateBeautySetWgt(QWidget *parent) override { return new BeautySetWgt(parent); }
	void SetCurrentScene(zub_scene_t *scene) override
	{
		Singleton<BeautySetting>::get_instance().SetCurrentScene(scene);
	}
	void Release() override { Singleton<BeautySetting>::get_instance().Release(); }
};

zub_source_t *MainWindowBeautyFilter()
{
	ZUBApp *app = App();
	MainWindowServices *window = app ? app->MainWindow() : nullptr;
	return window ? window->GetBeautyFilter().release() : nullptr;
}

} // namespace

void InstallBeautySettings()
{
	static BeautySettingSeam seam;
	BeautySetting::SetFilterLookup(MainWindowBeautyFilter);
	BeautySeamSlot::Install(&seam);
}

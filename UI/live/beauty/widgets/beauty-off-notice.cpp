/* The beauty-off notice and the beauty slider style. */
#include "beauty-off-notice.h"

#include "beauty-setting.h"
#include "toast.h"

#include <QtGlobal>

void ShowBeautyOffNotice()
{
	if (!Singleton<BeautySetting>::get_instance().enabled())
		Singleton<Toast>::get_instance().ShowNotReplace(
		    QString::fromUtf8("当前美颜为关闭状态！"));
}

static void InitBeautyPanelResources()
{
	Q_INIT_RESOURCE(beauty_panel);
}

QString BeautySliderStyle()
{
	/* Every row and section takes this style before it names a panel image: the
	 * images of the static library are registered here, once. */
	static const bool registered = (InitBeautyPanelResources(), true);
	(void)registered;
	return QStringLiteral(
	    "QSlider::groove:horizontal{border:none;border-radius:2px;height:4px;"
	    "background:grey;margin:-0px 0;}"
	    "QSlider::sub-page:horizontal{border:none;background:#f32a79;border-radius:2px;"
	    "height:4px;}"
	    "QSlider::add-page:horizontal{border-radius:2px;height:4px;}"
	    "QSlider::handle:horizontal{border:0px;"
	    "border-image:url(:/beauty/images/beauty/beauty_param/slider_pos.png);width:20px;"
	    "margin:-10px -3px -10px -3px;}");
}

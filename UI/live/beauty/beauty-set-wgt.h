/* BeautySetWgt: the beauty panel the main window lays over its client area: four type
 * buttons switching the retouch, filter, make-up and style pages, the beauty on/off
 * switch, a close button and a reset of the page shown.  Built once per signed-in
 * account; it reads the account's beauty configuration when it is built. */
#pragma once

#include <QWidget>

class BeautyFilterWgt;
class BeautyMakeUpWgt;
class BeautyParamWgt;
class BeautyStyleMakeUpWgt;
class QButtonGroup;
class QPushButton;
class QStackedWidget;

class BeautySetWgt : public QWidget
{
	Q_OBJECT

      public:
	explicit BeautySetWgt(QWidget *parent = nullptr);

	/* The switch from the model, the pages from the configuration file. */
	void InitBeautyConfig();

      public slots:
	void onBeautyTypeBtnGroupChanged(int type);

      private slots:
	void on_btn_kai_guan_clicked();
	void on_btn_close_clicked();
	void on_btn_reset_clicked();

      private:
	void SetSwitchLook(bool on);

	QButtonGroup *type_group_;
	QPushButton *btn_kai_guan_;
	QStackedWidget *stacked_widget_content_;
	BeautyParamWgt *page_beauty_;
	BeautyFilterWgt *page_filter_;
	BeautyMakeUpWgt *page_beauty_makeup_;
	BeautyStyleMakeUpWgt *page_style_makeup_;
};

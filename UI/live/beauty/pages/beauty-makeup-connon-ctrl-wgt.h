/* BeautyMakeUpConnonCtrlWgt: one make-up kind section of the make-up page: a title row
 * (kind icon, name, fold button), an intensity slider with its number and the grid of
 * the kind's choices.  A click applies the checked choice at the section's intensity; a
 * slider move changes the checked choice's intensity. */
#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class BeautyChoiceGrid;
class BeautyCommonChoseBtn;
class QLabel;
class QPushButton;
class Slider;
struct cJSON;

/* One make-up choice of a kind. */
struct MakeupItem {
	QString name;
	QString id;
	QString key;
	QString icon;
};

class BeautyMakeUpConnonCtrlWgt : public QWidget
{
	Q_OBJECT

      public:
	explicit BeautyMakeUpConnonCtrlWgt(QWidget *parent = nullptr);
	~BeautyMakeUpConnonCtrlWgt() override;

	/* Fills the section from a "makeup" kind object (null hides it). */
	void SetMakeupData(const cJSON *kind, const QString &icon);
	/* The default intensity back and the first choice checked. */
	void Reset();

	const QString &key() const { return key_; }
	double value() const { return value_; }
	const std::vector<std::unique_ptr<MakeupItem>> &items() const { return items_; }
	const std::vector<BeautyCommonChoseBtn *> &buttons() const;

      public slots:
	void onButtonGroupChanged(int id);

      private slots:
	void on_slider_valueChanged(int value);
	void on_btn_fold_clicked();

      private:
	void SetFolded(bool folded);
	/* The checked button, or null. */
	BeautyCommonChoseBtn *Checked() const;

	QPushButton *btn_icon_;
	QLabel *lb_title_;
	QPushButton *btn_fold_;
	QWidget *widget_content_;
	Slider *slider_;
	QLabel *lb_value_;
	std::unique_ptr<BeautyChoiceGrid> choices_;
	std::vector<std::unique_ptr<MakeupItem>> items_;
	QString name_;
	QString id_;
	QString key_;
	double defaultValue_ = 0;
	double value_ = 0;
	double min_ = 0;
	double max_ = 0;
};

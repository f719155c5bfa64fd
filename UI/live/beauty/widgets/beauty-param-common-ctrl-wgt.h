/* BeautyParamCommonCtrlWgt: one slider row of the beauty panel (icon, name, slider,
 * number).  Type 1, a retouch parameter, sends its value to the beauty settings model
 * itself; type 2, an intensity row, only reports its position to the page owning it.
 * Moves made by code act like the host's: a changed position runs the row's slot. */
#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class Slider;
struct cJSON;

class BeautyParamCommonCtrlWgt : public QWidget
{
	Q_OBJECT

      public:
	explicit BeautyParamCommonCtrlWgt(QWidget *parent = nullptr);

	/* A retouch row from a "beauty" item (may be null): label, id, key, range,
	 * default and value, the slider moved to the value's position. */
	void InitParam(const cJSON *item, const QString &icon);
	/* An intensity row for good: name, position and icon. */
	void InitIntensity(const QString &name, int position, const QString &icon);
	/* The slider position of an intensity row; 0 for a retouch row. */
	int GetSliderValue() const;
	/* Moves an intensity row; a retouch row ignores it. */
	void SetSliderValue(int position);
	/* A retouch row back to its default value. */
	void Reset();

	const QString &name() const { return name_; }
	const QString &id() const { return id_; }
	const QString &key() const { return key_; }
	double value() const { return value_; }

      signals:
	void signal_slider_value_changed(int value);

      private slots:
	void on_slider_valueChanged(int value);

      private:
	bool IsRetouch() const;
	void SetIcon(const QString &icon);
	void MoveSlider(int position);

	QPushButton *btn_icon_;
	QLabel *lb_name_;
	Slider *slider_;
	QLabel *lb_num_;
	QString name_;
	QString id_;
	QString key_;
	double defaultValue_ = 0;
	double min_ = 0;
	double max_ = 0;
	double value_ = 0;
};

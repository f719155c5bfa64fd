/* SourceCameraSettingDlg: the one dialog for cameras.  Mode 0 (create) picks a device and a
 * resolution for a new "dshow_input" source; mode 1 (edit) works live on an existing camera,
 * writing each change of device, resolution, chroma key switch, key colour or key value into
 * the source at once.  The edited camera is held weakly: each write takes a strong reference
 * and a camera that is gone or removed is left alone.  Interface thread only. */
#pragma once

#include "base-wnd.h"

#include "camera-source-param.h"
#include "source-param-types.h"

#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;

class SourceCameraSettingDlg : public BaseWnd
{
	Q_OBJECT

      public:
	/* mode 0 create, 1 edit. */
	SourceCameraSettingDlg(int mode, QWidget *parent);
	~SourceCameraSettingDlg() override;

	/* Edit mode: the camera to work on (the dialog keeps a weak reference; the caller's
	 * reference is released here), its record read and shown. */
	void SetSource(zub_source_t *source);
	/* Create mode: a new settings object with "camera" (the selected device's id) and
	 * "resolution" (the selected resolution's value), kept by the dialog (a caller that
	 * keeps it takes its own reference); null when there is no camera or either value is
	 * empty. */
	zub_data_t *BuildSourceSettings();

	/* Showing it without a parent centres it over the main window first. */
	void setVisible(bool visible) override;

      public slots:
	void on_btn_yan_se_clicked();
	void on_sb_xiang_si_du_valueChanged(int value);
	void on_hs_xiang_si_du_valueChanged(int value);
	void on_sb_ping_hua_valueChanged(int value);
	void on_hs_ping_hua_valueChanged(int value);
	void on_sb_zhu_se_xie_lu_jian_shao_valueChanged(int value);
	void on_hs_zhu_se_xiang_lu_jian_shao_valueChanged(int value);
	void on_dsb_bu_tou_ming_du_valueChanged(int value);
	void on_hs_bu_tou_ming_du_valueChanged(int value);
	void on_dsb_dui_bi_du_valueChanged(double value);
	void on_hs_dui_bi_du_valueChanged(int value);
	void on_dsb_liang_du_valueChanged(double value);
	void on_hs_liang_du_valueChanged(int value);
	void on_dsb_ga_ma_valueChanged(double value);
	void on_hs_ga_ma_valueChanged(int value);
	void on_btn_default_clicked();
	void on_btn_tiao_zheng_hua_zhi_clicked();
	void on_btn_tian_jia_she_xiang_tou_clicked();
	void on_checkb_kai_guan_stateChanged(int state);
	void on_cb_she_xiang_tou_currentIndexChanged(int index);
	void on_cb_fen_bian_lv_currentIndexChanged(int index);
	void on_btn_close_clicked();

      private:
	struct IntPair {
		QSlider *slider = nullptr;
		QSpinBox *box = nullptr;
	};
	struct SignedPair {
		QSlider *slider = nullptr;
		QDoubleSpinBox *box = nullptr;
	};

	void BuildForm();
	void BuildKeyGroup();
	IntPair AddIntRow(const char *label, const char *text, const char *slider, const char *box,
			  int y, int slider_min, int box_min, int max);
	SignedPair AddSignedRow(const char *label, const char *text, const char *slider,
				const char *box, int y);
	/* The controls from the record, signals blocked. */
	void RefreshControls();
	void ShowKeyColour(const QColor &colour);
	/* Writes the record's camera part or its chroma key part into the edited camera. */
	void WriteCamera();
	void WriteChromaKey();
	/* Sets the other side of a pair and writes the key. */
	void IntChanged(int ChromaKeyParam::*field, int value, QSlider *slider, QSpinBox *box);
	void SignedChanged(float ChromaKeyParam::*field, double value, QSlider *slider,
			   QDoubleSpinBox *box);

	QWidget *m_main = nullptr;
	QComboBox *m_cameras = nullptr;
	QComboBox *m_resolutions = nullptr;
	QPushButton *m_add = nullptr;
	QPushButton *m_quality = nullptr;
	QGroupBox *m_keyGroup = nullptr;
	QCheckBox *m_keySwitch = nullptr;
	QLabel *m_swatch = nullptr;
	IntPair m_similarity, m_smoothness, m_spill, m_opacity;
	SignedPair m_contrast, m_brightness, m_gamma;

	std::vector<PropertyChoice> m_cameraList;
	zub_data_t *m_result = nullptr;
	zub_weak_source_t *m_source = nullptr;
	CameraSourceParam m_param;
};

/* CWndSourceText: the subtitle dialog (text, font family and size, colour with its
 * transparency, scrolling on or off).  Interface thread only. */
#pragma once

#include "wnd-source-base.h"

#include <cstdint>

class CTitleBar;
class QCheckBox;
class QComboBox;
class QTextEdit;
class QToolButton;

class CWndSourceText : public CWndSourceBase
{
	Q_OBJECT

      public:
	explicit CWndSourceText(QWidget *parent);

	zub_data_t *BuildSourceSettings() override;
	void LoadSourceSettings(zub_data_t *settings) override;

      public slots:
	void on_cancel_clicked();
	void on_ok_clicked();
	void on_fimilies_changed(int index);
	void on_pointsize_changed(int index);
	void on_text_color_clicked();
	void on_check_clicked();

      private:
	void InitUI();
	void FillFontFamilies();
	void FillFontSizes();
	/* The colour with its alpha on the preview and the colour bar. */
	void ShowColour(const QColor &colour);

	CTitleBar *m_titleBar = nullptr;
	QComboBox *m_fontFamilies = nullptr;
	QComboBox *m_fontSizes = nullptr;
	QTextEdit *m_colourBar = nullptr;
	QToolButton *m_colourButton = nullptr;
	QCheckBox *m_scrollBox = nullptr;
	QToolButton *m_scrollButton = nullptr;
	QTextEdit *m_textEdit = nullptr;
	QToolButton *m_okButton = nullptr;
	uint32_t m_colour = 0xFF45A6;
	int m_transparency = 0;
};

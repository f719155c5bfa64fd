/* DecklinkOutputUI: the DeckLink output dialog, with the program's and the preview's
 * settings forms (rebuilt from their saved files at each toggle), their start/stop buttons
 * and the saving of each form to its file.  Interface thread only. */
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QVBoxLayout;
class ZUBPropertiesView;

class DecklinkOutputUI : public QDialog
{
	Q_OBJECT

      public:
	explicit DecklinkOutputUI(QWidget *parent);

	/* Rebuilds both forms from the saved files, then shows or hides the dialog. */
	void ShowHideDialog();
	void SetupPropertiesView();
	void SetupPreviewPropertiesView();

	ZUBPropertiesView *PropertiesView() const { return propertiesView; }
	ZUBPropertiesView *PreviewPropertiesView() const { return previewPropertiesView; }

      public slots:
	void on_outputButton_clicked();
	void PropertiesChanged();
	void OutputStateChanged(bool active);

	void on_previewOutputButton_clicked();
	void PreviewPropertiesChanged();
	void PreviewOutputStateChanged(bool active);

      private:
	QVBoxLayout *propertiesLayout = nullptr;
	QVBoxLayout *previewPropertiesLayout = nullptr;
	QPushButton *outputButton = nullptr;
	QPushButton *previewOutputButton = nullptr;
	ZUBPropertiesView *propertiesView = nullptr;
	ZUBPropertiesView *previewPropertiesView = nullptr;
};

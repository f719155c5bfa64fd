/* AJAOutputUI: the AJA output dialog, with the program's and the preview's settings forms
 * (rebuilt from their saved files, or the defaults, at each toggle), their start/stop
 * buttons, the misc form of the HDMI multi-view and the saving of each form to its file.
 * Interface thread only. */
#pragma once

#include "zub-properties.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QVBoxLayout;
class ZUBPropertiesView;
namespace aja
{
class CardManager;
}

class AJAOutputUI : public QDialog
{
	Q_OBJECT

      public:
	explicit AJAOutputUI(QWidget *parent);

	/* Rebuilds the three forms from the saved files, then shows or hides the dialog. */
	void ShowHideDialog();
	void SetupPropertiesView();
	void SetupPreviewPropertiesView();
	void SetupMiscPropertiesView();

	/* The card manager borrowed from the aja module; null until "aja_loaded" came. */
	aja::CardManager *CardManagerOf() const { return cardManager; }
	void SetCardManager(aja::CardManager *manager) { cardManager = manager; }

	ZUBPropertiesView *PropertiesView() const { return propertiesView; }
	ZUBPropertiesView *PreviewPropertiesView() const { return previewPropertiesView; }
	ZUBPropertiesView *MiscPropertiesView() const { return miscPropertiesView; }

      public slots:
	void on_outputButton_clicked();
	void PropertiesChanged();
	void OutputStateChanged(bool active);

	void on_previewOutputButton_clicked();
	void PreviewPropertiesChanged();
	void PreviewOutputStateChanged(bool active);

	void MiscPropertiesChanged();

      private:
	/* The misc form's reload function: the multi-view's properties, with "label_3" shown
	 * only when a card has a multi-view. */
	static zub_properties_t *BuildMiscProperties(void *dialog);

	QVBoxLayout *propertiesLayout = nullptr;
	QVBoxLayout *previewPropertiesLayout = nullptr;
	QVBoxLayout *miscPropertiesLayout = nullptr;
	QPushButton *outputButton = nullptr;
	QPushButton *previewOutputButton = nullptr;
	QLabel *miscLabel = nullptr;
	ZUBPropertiesView *propertiesView = nullptr;
	ZUBPropertiesView *previewPropertiesView = nullptr;
	ZUBPropertiesView *miscPropertiesView = nullptr;
	aja::CardManager *cardManager = nullptr;
};

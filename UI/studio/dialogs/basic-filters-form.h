/* The form of the filters dialog: every widget and action of the window with the object
 * names that style sheets and the dialog's automatically connected slots use.  Texts are
 * looked up by key through the toolkit's translation in the context "ZUBBasicFilters".
 * Interface thread. */
#pragma once

class QAction;
class QDialog;
class QDialogButtonBox;
class QFrame;
class QLabel;
class QPushButton;
class QSplitter;
class QVBoxLayout;
class QWidget;
class FocusList;
class ZUBQTDisplay;

class Ui_ZUBBasicFilters
{
      public:
	QAction *actionRemoveFilter = nullptr;
	QAction *actionMoveUp = nullptr;
	QAction *actionMoveDown = nullptr;
	QWidget *asyncWidget = nullptr;
	QLabel *asyncLabel = nullptr;
	FocusList *asyncFilters = nullptr;
	QPushButton *addAsyncFilter = nullptr;
	QPushButton *removeAsyncFilter = nullptr;
	QPushButton *moveAsyncFilterUp = nullptr;
	QPushButton *moveAsyncFilterDown = nullptr;
	QFrame *separatorLine = nullptr;
	QWidget *effectWidget = nullptr;
	QLabel *label_2 = nullptr;
	FocusList *effectFilters = nullptr;
	QPushButton *addEffectFilter = nullptr;
	QPushButton *removeEffectFilter = nullptr;
	QPushButton *moveEffectFilterUp = nullptr;
	QPushButton *moveEffectFilterDown = nullptr;
	QFrame *rightContainerLayout = nullptr;
	QSplitter *rightLayout = nullptr;
	QFrame *previewFrame = nullptr;
	ZUBQTDisplay *preview = nullptr;
	QFrame *propertiesFrame = nullptr;
	QVBoxLayout *propertiesLayout = nullptr;
	QDialogButtonBox *buttonBox = nullptr;

	/* Builds the widgets on dialog, sets the texts and connects the dialog's on_ slots
	 * by object name. */
	void setupUi(QDialog *dialog);
	void retranslateUi(QDialog *dialog);
};

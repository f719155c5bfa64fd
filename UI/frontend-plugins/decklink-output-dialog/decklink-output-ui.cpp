/* The DeckLink output dialog's form, its settings forms and its slots. */
#include "decklink-output-ui.h"
#include "decklink-output.h"
#include "card-dialog-form.h"
#include "properties-view.h"

#include <QLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

// Shows two settings forms, one for the program and one for the preview, and keeps each in step
// with its own file. A change in a form is saved straight away, and the buttons start feeds from
// the files, not from the forms. The feeds' state comes back through the two StateChanged slots,
// which update the buttons. The constructor makes just the empty layouts; the forms appear when
// the Setup methods run.
DecklinkOutputUI::DecklinkOutputUI(QWidget *parent) : QDialog(parent)
{
	SetUpOutputDialog(this, 785, 497, "Decklink Output");

	auto *verticalLayout = new QVBoxLayout(this);
	verticalLayout->setObjectName("verticalLayout");
	AddFormLabel(this, verticalLayout, "label", "Output");
	propertiesLayout = AddFormLayout(verticalLayout, "propertiesLayout");
	outputButton = AddButtonRow(this, verticalLayout, "horizontalLayout", "outputButton");
	// The row just added is the last item of the layout, so it is reached by index; adding
	// anything between these two lines would change which item is meant.
	verticalLayout->itemAt(verticalLayout->count() - 1)->layout()->setSpacing(6);
	AddFormLabel(this, verticalLayout, "label_2", "Preview Output");
	previewPropertiesLayout = AddFormLayout(verticalLayout, "previewPropertiesLayout");
	previewOutputButton = AddButtonRow(this, verticalLayout, "horizontalLayout_2",
					   "previewOutputButton");
	verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
	AddFormLabel(this, verticalLayout, "keyerLabel",
		     "Keyer output requires RGB mode in advanced settings.");

	// Finds the click slots by object name: "outputButton" leads to on_outputButton_clicked,
	// "previewOutputButton" to on_previewOutputButton_clicked.
	QMetaObject::connectSlotsByName(this);
}

/* A new form for the output type over the file's saved values (empty settings without
 * the file), placed in layout. */
static ZUBPropertiesView *make_form(const char *file, QVBoxLayout *layout)
{
	// The saved values are applied over a fresh object, so the form gets a valid settings object
	// even when load_props returns null.
	zub_data_t *settings = zub_data_create();
	zub_data_t *saved = load_props(file);
	if (saved)
		zub_data_apply(settings, saved);
	zub_data_release(saved);
	ZUBPropertiesView *view = AddOutputForm(settings, "decklink_output", layout);
	zub_data_release(settings);
	return view;
}

void DecklinkOutputUI::SetupPropertiesView()
{
	// Deleting the old widget also takes it out of its layout, leaving room for the new form. On
	// the first call the pointer is null and the delete does nothing.
	delete propertiesView;
	propertiesView = make_form(kProgramPropsFile, propertiesLayout);
	connect(propertiesView, &ZUBPropertiesView::Changed, this,
		&DecklinkOutputUI::PropertiesChanged);
}

void DecklinkOutputUI::SetupPreviewPropertiesView()
{
	delete previewPropertiesView;
	previewPropertiesView = make_form(kPreviewPropsFile, previewPropertiesLayout);
	connect(previewPropertiesView, &ZUBPropertiesView::Changed, this,
		&DecklinkOutputUI::PreviewPropertiesChanged);
}

void DecklinkOutputUI::ShowHideDialog()
{
	// The forms are rebuilt when hiding as well as when showing, so pointers from PropertiesView()
	// or PreviewPropertiesView() do not survive a toggle.
	SetupPropertiesView();
	SetupPreviewPropertiesView();
	setVisible(!isVisible());
}

void DecklinkOutputUI::PropertiesChanged()
{
	// Before the form exists save_props gets null and leaves the file as it is.
	save_props(propertiesView ? propertiesView->Settings() : nullptr, kProgramPropsFile);
}

void DecklinkOutputUI::PreviewPropertiesChanged()
{
	save_props(previewPropertiesView ? previewPropertiesView->Settings() : nullptr,
		   kPreviewPropsFile);
}

void DecklinkOutputUI::on_outputButton_clicked()
{
	// Saving comes first because the toggle reads its settings from the file.
	PropertiesChanged();
	output_toggle();
}

void DecklinkOutputUI::on_previewOutputButton_clicked()
{
	PreviewPropertiesChanged();
	preview_output_toggle();
}

void DecklinkOutputUI::OutputStateChanged(bool active)
{
	ShowOutputState(outputButton, active);
}

void DecklinkOutputUI::PreviewOutputStateChanged(bool active)
{
	ShowOutputState(previewOutputButton, active);
}

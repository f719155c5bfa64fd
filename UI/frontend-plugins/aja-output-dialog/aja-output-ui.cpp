/* The AJA output dialog's form, its three settings forms and its slots. */
#include "aja-output-ui.h"
#include "aja-multi-view.h"
#include "aja-output.h"
#include "card-dialog-form.h"
#include "properties-view.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>

// Lays out the dialog and moves settings between the three forms and their files. The constructor
// makes only labels, buttons and empty layouts; ShowHideDialog fills those through the Setup
// methods, which drop the old form and build a new one. An edit fires Changed, whose slot saves
// that form. A button click saves as well and then toggles the feed, whose state comes back
// through the two StateChanged slots.
AJAOutputUI::AJAOutputUI(QWidget *parent) : QDialog(parent)
{
	SetUpOutputDialog(this, 800, 540, "AJAOutput.Device");

	auto *verticalLayout = new QVBoxLayout(this);
	verticalLayout->setObjectName("verticalLayout");
	AddFormLabel(this, verticalLayout, "label", "AJAOutput.ProgramOutput");
	propertiesLayout = AddFormLayout(verticalLayout, "propertiesLayout");
	outputButton = AddButtonRow(this, verticalLayout, "horizontalLayout", "outputButton");
	// AddButtonRow returns the button and not its row, so the row is fetched as the layout's last
	// item. This has to stay directly after that call, before anything else is appended.
	verticalLayout->itemAt(verticalLayout->count() - 1)->layout()->setSpacing(6);
	AddFormLabel(this, verticalLayout, "label_2", "AJAOutput.PreviewOutput");
	previewPropertiesLayout = AddFormLayout(verticalLayout, "previewPropertiesLayout");
	previewOutputButton = AddButtonRow(this, verticalLayout, "horizontalLayout_2",
					   "previewOutputButton");
	miscLabel = AddFormLabel(this, verticalLayout, "label_3", "AJAOutput.MiscOutput");
	miscPropertiesLayout = AddFormLayout(verticalLayout, "miscPropertiesLayout");

	// Qt pairs on_outputButton_clicked with the child named "outputButton", so the object names
	// must match the slots and the buttons must exist by now.
	QMetaObject::connectSlotsByName(this);
}

/* A new form for "aja_output" over the file's saved values, or over the defaults of a feed
 * when there is no file; either way owned by outputID. */
static ZUBPropertiesView *make_form(const char *file, const char *outputID, QVBoxLayout *layout)
{
	zub_data_t *settings = zub_data_create();
	zub_data_t *saved = load_props(file);
	if (saved) {
		zub_data_apply(settings, saved);
	} else {
		zub_data_set_int(settings, "ui_prop_output", 22);
		zub_data_set_int(settings, "ui_prop_vid_fmt", 4);
		zub_data_set_int(settings, "ui_prop_pix_fmt", 1);
		zub_data_set_int(settings, "ui_prop_sdi_transport", 0);
		zub_data_set_int(settings, "ui_prop_sdi_transport_4k", 1);
	}
	zub_data_release(saved);
	// Written after the saved values are applied, so an ID from the file cannot replace the one of
	// this feed.
	zub_data_set_string(settings, "aja_output_id", outputID);
	ZUBPropertiesView *view = AddOutputForm(settings, "aja_output", layout);
	zub_data_release(settings);
	return view;
}

void AJAOutputUI::SetupPropertiesView()
{
	// Deleting the old widget also takes it out of its layout, so the new form does not end up
	// below it. On the first call the pointer is null and nothing happens.
	delete propertiesView;
	propertiesView = make_form(kProgramPropsFile, "aja_output", propertiesLayout);
	connect(propertiesView, &ZUBPropertiesView::Changed, this, &AJAOutputUI::PropertiesChanged);
}

void AJAOutputUI::SetupPreviewPropertiesView()
{
	delete previewPropertiesView;
	previewPropertiesView =
	    make_form(kPreviewPropsFile, "aja_preview_output", previewPropertiesLayout);
	connect(previewPropertiesView, &ZUBPropertiesView::Changed, this,
		&AJAOutputUI::PreviewPropertiesChanged);
}

zub_properties_t *AJAOutputUI::BuildMiscProperties(void *data)
{
	auto *dialog = static_cast<AJAOutputUI *>(data);
	bool available = false;
	zub_properties_t *props = MultiViewProperties(dialog->cardManager, available);
	// Without a card manager there is no list, and the label keeps the visibility it had.
	if (props)
		dialog->miscLabel->setVisible(available);
	return props;
}

void AJAOutputUI::SetupMiscPropertiesView()
{
	delete miscPropertiesView;
	zub_data_t *settings = zub_data_create();
	zub_data_t *saved = load_props(kMiscPropsFile);
	if (saved)
		zub_data_apply(settings, saved);
	zub_data_release(saved);
	miscPropertiesView = new ZUBPropertiesView(settings, this, BuildMiscProperties,
						   ZUBPropertiesView::PlainObject(), 170);
	zub_data_release(settings);
	miscPropertiesLayout->addWidget(miscPropertiesView);
	connect(miscPropertiesView, &ZUBPropertiesView::Changed, this,
		&AJAOutputUI::MiscPropertiesChanged);
}

void AJAOutputUI::ShowHideDialog()
{
	// The forms are rebuilt on hiding as well as on showing, and the misc form then uses the card
	// manager set by that time.
	SetupPropertiesView();
	SetupPreviewPropertiesView();
	SetupMiscPropertiesView();
	setVisible(!isVisible());
}

void AJAOutputUI::PropertiesChanged()
{
	save_props(propertiesView ? propertiesView->Settings() : nullptr, kProgramPropsFile);
}

void AJAOutputUI::PreviewPropertiesChanged()
{
	save_props(previewPropertiesView ? previewPropertiesView->Settings() : nullptr,
		   kPreviewPropsFile);
}

void AJAOutputUI::MiscPropertiesChanged()
{
	save_props(miscPropertiesView ? miscPropertiesView->Settings() : nullptr, kMiscPropsFile);
}

void AJAOutputUI::on_outputButton_clicked()
{
	// Saved first, because output_toggle works from the file and never sees the form.
	PropertiesChanged();
	output_toggle();
}

void AJAOutputUI::on_previewOutputButton_clicked()
{
	PreviewPropertiesChanged();
	preview_output_toggle();
}

void AJAOutputUI::OutputStateChanged(bool active)
{
	// The click has already flipped the checkable button, so a start that fails must report false
	// to bring it back to "Start".
	ShowOutputState(outputButton, active);
}

void AJAOutputUI::PreviewOutputStateChanged(bool active)
{
	ShowOutputState(previewOutputButton, active);
}

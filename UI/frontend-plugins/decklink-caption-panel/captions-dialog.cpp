/* The captions dialog: its form, the list of caption-carrying sources and the choice. */
#include "captions-dialog.h"
#include "caption-state.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

/* Flag of source types whose sources emit CEA-708 captions. */
static const uint32_t kCaptionFlag = 0x4000;

// Builds the form in code, then fills the list while no slot is connected. The object names are
// part of the wiring, because connectSlotsByName at the end finds the widget for each slot by
// name.
DecklinkCaptionsUI::DecklinkCaptionsUI(QWidget *parent) : QDialog(parent)
{
	setObjectName("CaptionsDialog");
	resize(519, 104);
	setSizeGripEnabled(true);
	setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
	setWindowTitle(QCoreApplication::translate("CaptionsDialog", "Captions"));

	auto *verticalLayout = new QVBoxLayout(this);
	verticalLayout->setObjectName("verticalLayout");
	auto *formLayout = new QFormLayout();
	formLayout->setObjectName("formLayout");
	formLayout->setLabelAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
	auto *label = new QLabel(QCoreApplication::translate("CaptionsDialog", "Captions.Source"),
				 this);
	label->setObjectName("label");
	source = new QComboBox(this);
	source->setObjectName("source");
	source->setInsertPolicy(QComboBox::InsertAlphabetically);
	source->setSizeAdjustPolicy(QComboBox::AdjustToContents);
	label->setBuddy(source);
	formLayout->setWidget(0, QFormLayout::LabelRole, label);
	formLayout->setWidget(0, QFormLayout::FieldRole, source);
	verticalLayout->addLayout(formLayout);
	verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
	auto *horizontalLayout = new QHBoxLayout();
	horizontalLayout->setObjectName("horizontalLayout");
	horizontalLayout->addItem(
	    new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
	auto *accept = new QPushButton(QCoreApplication::translate("CaptionsDialog", "OK"), this);
	accept->setObjectName("accept");
	horizontalLayout->addWidget(accept);
	horizontalLayout->addItem(
	    new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
	verticalLayout->addLayout(horizontalLayout);
	connect(accept, &QPushButton::clicked, this, &QDialog::accept);

	// Adding the first item to an empty combo box changes its current index. With signals blocked
	// and the slot not yet connected, opening the dialog does not detach and reattach the source
	// in use.
	source->blockSignals(true);
	source->addItem(QString());
	source->setCurrentIndex(0);
	// Captures nothing, so that it can be passed as a plain function pointer; the combo box
	// travels through param instead. It returns true for skipped sources too, so that the
	// enumeration goes on.
	auto add = [](void *param, zub_source_t *s) {
		auto *combo = static_cast<QComboBox *>(param);
		if (!(zub_source_get_output_flags(s) & kCaptionFlag))
			return true;
		const QString name = QString::fromUtf8(zub_source_get_name(s));
		combo->addItem(name);
		// Compares the source itself with the weak reference, not its name with the saved one, so
		// the current item follows the source that is really attached.
		if (zub_weak_source_references_source(caption_state()->source, s))
			combo->setCurrentText(name);
		return true;
	};
	zub_enum_sources(add, source);
	source->blockSignals(false);

	// Connects on_source_currentIndexChanged to the child named "source". Renaming the widget or
	// the slot still compiles but loses the connection.
	QMetaObject::connectSlotsByName(this);
}

// The choice takes effect at once; the OK button just closes the dialog. The text goes back to
// UTF-8, the encoding the names were read from, so the lookup by name gets the same bytes.
void DecklinkCaptionsUI::on_source_currentIndexChanged(int)
{
	choose_caption_source(source->currentText().toUtf8().toStdString());
}

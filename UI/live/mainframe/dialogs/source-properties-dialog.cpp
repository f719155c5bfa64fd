/* The generated editor of a source without a dialog of its own. */
#include "source-properties-dialog.h"

#include "properties-view.h"

#include <zub.h>

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

// The generated form knows the source only as an opaque pointer, and these callbacks turn it back:
// one fetches the source's properties, the other two push settings straight into it. The
// constructor copies the settings before it creates the form, and reject() resets the source to
// that copy. Accepting writes nothing more, since the edits have already reached the source.
zub_properties_t *SourceProperties(void *source)
{
	return zub_source_properties(static_cast<zub_source_t *>(source));
}

void ApplySettings(void *source, zub_data_t *, zub_data_t *settings)
{
	zub_source_update(static_cast<zub_source_t *>(source), settings);
}

void ApplySettingsNow(void *source, zub_data_t *settings)
{
	zub_source_update(static_cast<zub_source_t *>(source), settings);
}

} // namespace

SourcePropertiesDialog::SourcePropertiesDialog(zub_source_t *edited, QWidget *parent)
    : QDialog(parent), source(ZUBSource::Ref(edited))
{
	setObjectName("SourcePropertiesDialog");
	setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
	const char *name = source ? zub_source_get_name(source) : nullptr;
	setWindowTitle(QString::fromUtf8("属性 - %1").arg(QString::fromUtf8(name ? name : "")));
	resize(620, 480);

	auto *layout = new QVBoxLayout(this);
	layout->setContentsMargins(11, 11, 11, 11);
	if (source) {
		zub_data_t *settings = zub_source_get_settings(source);
		original = zub_data_create();
		// The values are copied into an object of their own because settings itself goes to the
		// form; another reference to it would follow the edits and leave nothing to go back to.
		zub_data_apply(original, settings);
		view = new ZUBPropertiesView(settings, source.get(), SourceProperties,
					     ApplySettings, ApplySettingsNow, 0);
		view->setObjectName("propertiesView");
		view->setMinimumHeight(200);
		zub_data_release(settings);
		layout->addWidget(view, 1);
	}
	auto *buttons = new QDialogButtonBox(this);
	buttons->setObjectName("buttonBox");
	buttons->addButton(QString::fromUtf8("确定"), QDialogButtonBox::AcceptRole)
	    ->setObjectName("okButton");
	buttons->addButton(QString::fromUtf8("取消"), QDialogButtonBox::RejectRole)
	    ->setObjectName("cancelButton");
	connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
	// reject() is virtual, so this runs the override below; QDialog sends Esc and closing the
	// window there too.
	connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
	layout->addWidget(buttons);
}

SourcePropertiesDialog::~SourcePropertiesDialog()
{
	zub_data_release(original);
}

void SourcePropertiesDialog::reject()
{
	if (source && original)
		zub_source_reset_settings(source, original);
	QDialog::reject();
}

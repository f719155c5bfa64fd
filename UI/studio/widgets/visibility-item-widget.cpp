/* The enable-box list rows, their delegate and the vertical-only scroll area. */
#include "visibility-item-widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QResizeEvent>

VisibilityItemWidget::VisibilityItemWidget(zub_source_t *source_) : source(ZUBSource::Ref(source_))
{
	nameLabel = new QLabel(QString::fromUtf8(zub_source_get_name(source)));
	nameLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
	enabledBox = new VisibilityCheckBox();
	enabledBox->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
	enabledBox->setMaximumSize(16, 16);
	enabledBox->setChecked(zub_source_enabled(source));

	auto *layout = new QHBoxLayout(this);
	layout->addWidget(enabledBox);
	layout->addWidget(nameLabel);
	layout->setContentsMargins(5, 2, 5, 2);
	setStyleSheet(QStringLiteral("background-color: rgba(255, 255, 255, 0);"));

	// The clicked signal comes only from the user's action, not from setChecked, so SourceEnabled
	// can update the box without writing the state back to the source.
	connect(enabledBox, &QCheckBox::clicked, this, &VisibilityItemWidget::VisibilityClicked);

	// Connected last, because the slots these callbacks reach use the box and the label.
	signal_handler_t *handler = zub_source_get_signal_handler(source);
	enableSignal.Connect(handler, "enable", OnEnable, this);
	renameSignal.Connect(handler, "rename", OnRename, this);
}

VisibilityItemWidget::~VisibilityItemWidget()
{
	// The callbacks hold a bare pointer to this widget, so they are disconnected before any part
	// of it is destroyed.
	enableSignal.Disconnect();
	renameSignal.Disconnect();
}

void VisibilityItemWidget::OnEnable(void *param, calldata_t *data)
{
	// The default connection type calls the slot directly on the widget's own thread and queues it
	// from any other, so the box changes only on the interface thread.
	QMetaObject::invokeMethod(static_cast<VisibilityItemWidget *>(param), "SourceEnabled",
				  Q_ARG(bool, calldata_bool(data, "enabled")));
}

void VisibilityItemWidget::OnRename(void *param, calldata_t *data)
{
	// The name is converted to a QString here, so a queued call carries its own copy and does not
	// depend on the signal's call data.
	QMetaObject::invokeMethod(
	    static_cast<VisibilityItemWidget *>(param), "SourceRenamed",
	    Q_ARG(QString, QString::fromUtf8(calldata_string(data, "new_name"))));
}

void VisibilityItemWidget::VisibilityClicked(bool visible)
{
	zub_source_set_enabled(source, visible);
}

void VisibilityItemWidget::SourceEnabled(bool enabled)
{
	if (enabledBox->isChecked() != enabled)
		enabledBox->setChecked(enabled);
}

void VisibilityItemWidget::SourceRenamed(QString name)
{
	if (nameLabel->text() != name)
		nameLabel->setText(name);
}

void VisibilityItemWidget::ApplyRowColor(const QColor &color, bool active, bool selected)
{
	// The delegate calls this from paint, and setting a palette or style sheet schedules another
	// paint. Without this early return the row would keep repainting itself.
	if (active == drawnActive && selected == drawnSelected)
		return;
	QPalette pal = enabledBox->palette();
	pal.setColor(QPalette::All, QPalette::WindowText, color);
	enabledBox->setPalette(pal);
	nameLabel->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexRgb)));
	drawnActive = active;
	drawnSelected = selected;
}

VisibilityItemDelegate::VisibilityItemDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

VisibilityItemDelegate::~VisibilityItemDelegate() = default;

void VisibilityItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
				   const QModelIndex &index) const
{
	QStyledItemDelegate::paint(painter, option, index);

	// The delegate finds the rows through its parent, so it must be created with the QListWidget
	// as parent; with another parent only the standard painting happens.
	auto *list = qobject_cast<QListWidget *>(parent());
	if (!list)
		return;
	auto *widget =
	    qobject_cast<VisibilityItemWidget *>(list->itemWidget(list->item(index.row())));
	if (!widget)
		return;
	const bool selected = option.state.testFlag(QStyle::State_Selected);
	const bool active = option.state.testFlag(QStyle::State_Active);
	const QColor color = list->palette().color(active ? QPalette::Active : QPalette::Inactive,
						   QPalette::WindowText);
	widget->ApplyRowColor(color, active, selected);
}

void AttachVisibilityItemWidget(QListWidget *list, QListWidgetItem *item, zub_source_t *source)
{
	auto *widget = new VisibilityItemWidget(source);
	// The list does not take a row's height from its widget, so the item is given the widget's
	// size hint. The list owns the widget once it is set.
	item->setSizeHint(widget->sizeHint());
	list->setItemWidget(item, widget);
}

VScrollArea::VScrollArea(QWidget *parent) : QScrollArea(parent)
{
	setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

VScrollArea::~VScrollArea() = default;

void VScrollArea::resizeEvent(QResizeEvent *event)
{
	// The content may not grow wider than the viewport, as there is no horizontal bar to reach the
	// rest: shrinking from 300 to 240 caps it at 240. The cap is set first so the base class sizes
	// the content with it.
	if (widget())
		widget()->setMaximumWidth(event->size().width());
	QScrollArea::resizeEvent(event);
}

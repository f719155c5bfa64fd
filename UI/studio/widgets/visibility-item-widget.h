/* Small widgets the studio's lists and forms share:
 *  - VisibilityCheckBox: the enable box type (style sheets address it by type);
 *  - VisibilityItemWidget: a list row with the enable box and the name of a source (or
 *    filter), both following the source's "enable" and "rename" signals;
 *  - VisibilityItemDelegate: paints the standard row, then recolours the row widget for
 *    the selected and active state, once per state;
 *  - AttachVisibilityItemWidget: installs such a row widget on a list row;
 *  - VScrollArea: a scroll area whose content is never wider than the area.
 * Widgets change on the interface thread only; the source's signals may come from any
 * thread and are forwarded by slot name. */
#pragma once

#include "zub-wrappers.h"

#include <QCheckBox>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QWidget>

class QLabel;
class QListWidget;
class QListWidgetItem;

class VisibilityCheckBox : public QCheckBox
{
	Q_OBJECT

      public:
	using QCheckBox::QCheckBox;
};

class VisibilityItemWidget : public QWidget
{
	Q_OBJECT

      public:
	/* Holds a reference to source for its lifetime. */
	explicit VisibilityItemWidget(zub_source_t *source);
	~VisibilityItemWidget() override;

	/* Recolours the box text and the name for (active, selected); nothing when that
	 * state was the last one applied. */
	void ApplyRowColor(const QColor &color, bool active, bool selected);

	VisibilityCheckBox *EnabledBox() const { return enabledBox; }
	QLabel *NameLabel() const { return nameLabel; }

      public slots:
	/* The box was clicked: the source's enabled flag follows. */
	void VisibilityClicked(bool visible);
	/* From the source's "enable" and "rename" signals. */
	void SourceEnabled(bool enabled);
	void SourceRenamed(QString name);

      private:
	static void OnEnable(void *param, calldata_t *data);
	static void OnRename(void *param, calldata_t *data);

	ZUBSource source;
	QLabel *nameLabel = nullptr;
	VisibilityCheckBox *enabledBox = nullptr;
	ZUBSignal enableSignal;
	ZUBSignal renameSignal;
	bool drawnActive = false;
	bool drawnSelected = false;
};

class VisibilityItemDelegate : public QStyledItemDelegate
{
	Q_OBJECT

      public:
	/* parent: the list it paints (a QListWidget for the recolouring). */
	explicit VisibilityItemDelegate(QObject *parent = nullptr);
	~VisibilityItemDelegate() override;

	void paint(QPainter *painter, const QStyleOptionViewItem &option,
		   const QModelIndex &index) const override;
};

/* Makes a VisibilityItemWidget for source, gives item its size hint and installs it. */
void AttachVisibilityItemWidget(QListWidget *list, QListWidgetItem *item, zub_source_t *source);

class VScrollArea : public QScrollArea
{
	Q_OBJECT

      public:
	explicit VScrollArea(QWidget *parent = nullptr);
	~VScrollArea() override;

      protected:
	/* The content's maximum width follows the area's width. */
	void resizeEvent(QResizeEvent *event) override;
};

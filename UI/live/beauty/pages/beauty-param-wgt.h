/* BeautyParamWgt: page 0 of the beauty panel, the skin and face-shape retouch rows in a
 * basic and an advanced section.  Each row is bound to one fixed (effect id, key) pair
 * and shown only when the configuration's "beauty" array holds that pair. */
#pragma once

#include <QWidget>

#include <vector>

class BeautyParamCommonCtrlWgt;
struct cJSON;

class BeautyParamWgt : public QWidget
{
	Q_OBJECT

      public:
	explicit BeautyParamWgt(QWidget *parent = nullptr);

	/* Binds and shows the rows of the items of the "beauty" array. */
	void LoadParams(const cJSON *beauty);
	/* Every bound row back to its default, then the model's whole default list. */
	void Reset();
	void HideAllParams();

      private:
	struct Row {
		BeautyParamCommonCtrlWgt *widget;
		bool bound;
	};
	std::vector<Row> rows_;
};

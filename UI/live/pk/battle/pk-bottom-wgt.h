/* PKMainUIBottomWgt: the bar along the bottom of the in-battle display: the two-coloured
 * score bar whose split follows the scores with a one-second animation, the MVP badge
 * with its description toast and the "PK值" text, and three contributor seats a side.
 * Interface thread. */
#pragma once

#include "pk-im-records.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <cstdint>

class PKGongXianUserHeadBtn;
class QLabel;
class QPropertyAnimation;
class ToastDlg;

class PKMainUIBottomWgt : public QWidget
{
	Q_OBJECT
	Q_PROPERTY(int star_width READ StarWidth WRITE SetStarWidth)

      public:
	using MvpInfo = PK::IM_MSG::RoundPkInfo::MvpInfo;

	explicit PKMainUIBottomWgt(QWidget *parent = nullptr);
	~PKMainUIBottomWgt() override;

	/* Shows both scores and animates the split to them over one second; a call during a
	 * running animation continues from the current width to the new target. */
	void SetScores(uint64_t my_score, uint64_t oppo_score);
	/* Frees the seats for a new round. */
	void Clear();
	/* Gives the seats their ranks and users and the badge its texts; an absent record
	 * does nothing. */
	void SetMvpInfo(const MvpInfo &info);
	/* Shows the stored MVP description under the badge (nothing when empty). */
	void ShowMvpDescription();

	int StarWidth() const;
	void SetStarWidth(int width);
	/* The split's target of the last SetScores. */
	int TargetWidth() const { return target_; }
	const MvpInfo &StoredMvpInfo() const { return mvp_; }

      protected:
	bool event(QEvent *event) override;

      private:
	QWidget *MakeSide(const char *name, const char *seat_prefix, bool left);

	MvpInfo mvp_;
	int target_ = 0;
	QWidget *my_star_num_wgt_;
	QWidget *opponent_star_num_wgt_;
	QLabel *my_star_num_lb_;
	QLabel *opponent_star_num_lb_;
	QWidget *bottom_mid_wgt_;
	QWidget *mvp_wgt_;
	QLabel *mvp_text_lb_;
	QLabel *pk_value_msg_lb_;
	PKGongXianUserHeadBtn *left_[3];
	PKGongXianUserHeadBtn *right_[3];
	QPropertyAnimation *animation_;
	/* The bar's own notice window (not the shared one), made on first use. */
	ToastDlg *toast_ = nullptr;
};

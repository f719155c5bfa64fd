/* productsSelector: the gift chooser of a gift vote.  Per voting team it shows the team's
 * gift picture and a list of every gift of the room (cheapest first, the team's own gift
 * selected), the ticket price that the current choices give and the counting rules; OK
 * gives every team the gift its list shows.  It reads and writes the vote window's teams
 * directly and is its modal child.  Interface thread only. */
#pragma once

#include <QDialog>

#include <cstdint>

class CTitleBar;
class QComboBox;
class QLabel;
class QPushButton;

namespace taviplug
{

class taviPlugInVote;
struct VoteProduct;

class productsSelector : public QDialog
{
	Q_OBJECT

      public:
	explicit productsSelector(taviPlugInVote *vote);

	/* Stores the six prices (teams 1 to 6) and shows the ticket price they give. */
	void UpdateTicketPrice(const int32_t prices[6]);

	/* For tests. */
	QComboBox *GiftList(int n) const { return lists_[n - 1]; }
	QLabel *PictureLabel(int n) const { return pictures_[n - 1]; }
	QLabel *TicketPriceLabel() const { return ticket_price_; }
	QWidget *Frame() const { return frame_; }
	QPushButton *OkButton() const { return ok_; }

      public slots:
	void on_cancel_clicked();
	void on_ok_clicked();
	void on_producket1_changed();
	void on_producket2_changed();
	void on_producket3_changed();
	void on_producket4_changed();
	void on_producket5_changed();
	void on_producket6_changed();

      private:
	void InitUi();
	void FillProducts();
	QWidget *CreateColumn(int n);
	/* The id of the first gift of the vote's map whose list text is text, or null. */
	const std::string *FindGift(const QString &text) const;
	void ProductChanged(int n);
	void ShowPicture(int n, const std::string &folder, const std::string &id);

	taviPlugInVote *vote_;
	CTitleBar *title_bar_ = nullptr;
	QWidget *frame_ = nullptr;
	QPushButton *ok_ = nullptr;
	QLabel *ticket_price_ = nullptr;
	QLabel *pictures_[6] = {};
	QComboBox *lists_[6] = {};
	int32_t prices_[6] = {};
};

} // namespace taviplug
